/*
 * Checks a byte buffer of fixed capacity that drops its oldest bytes when full. Most reads are
 * table-driven against a ring that has already wrapped, where the logical order differs from the
 * storage order; the other tests cover filling, clearing and a capacity of one. Positions count
 * from the oldest byte, which is 0.
 */
#include "shared/byteringbuffer.h"
#include "testcaseregistry.h"

#include <QTest>

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result.append(char(value));
    return result;
}

// A ring of four that has seen 1..5: it holds 2, 3, 4, 5 with the oldest byte
// in the middle of the storage.
ByteRingBuffer wrappedRing()
{
    ByteRingBuffer ring(4);
    ring.append(bytes({1, 2, 3, 4, 5}));
    return ring;
}

} // namespace

class TestByteRingBuffer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fillsAndOverwritesOldest()
    {
        ByteRingBuffer ring(4);
        QVERIFY(ring.isEmpty());
        // push() reports whether the ring is full after the byte went in: false for the first
        // three, true from the fourth on, including pushes that overwrite.
        QVERIFY(!ring.push(1));
        QVERIFY(!ring.push(2));
        QVERIFY(!ring.push(3));
        QCOMPARE(ring.size(), 3);
        QVERIFY(ring.push(4));
        QCOMPARE(ring.size(), 4);
        QVERIFY(ring.push(5));
        QCOMPARE(ring.size(), 4);
        QCOMPARE(ring.mid(0, 4), bytes({2, 3, 4, 5}));
        // The result is the number of bytes appended, even though both replaced older ones.
        QCOMPARE(ring.append(bytes({6, 7})), 2);
        QCOMPARE(ring.last(4), bytes({4, 5, 6, 7}));
    }

    void searchesAndCuts_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("index");

        QTest::newRow("indexOf across the wrap") << "indexOf" << 0 << 0 << bytes({4, 5}) << QByteArray() << 2;
        // 5 is the newest byte and 2 the oldest, so they are neighbours only if the ring is read
        // in a circle.
        QTest::newRow("indexOf does not wrap newest to oldest")
            << "indexOf" << 0 << 0 << bytes({5, 2}) << QByteArray() << -1;
        QTest::newRow("indexOf oldest") << "indexOf" << 0 << 0 << bytes({2}) << QByteArray() << 0;
        QTest::newRow("indexOf empty pattern") << "indexOf" << 0 << 0 << QByteArray() << QByteArray() << -1;
        QTest::newRow("indexOf longer than content")
            << "indexOf" << 0 << 0 << bytes({2, 3, 4, 5, 6}) << QByteArray() << -1;
        QTest::newRow("last more than stored") << "last" << 10 << 0 << QByteArray() << bytes({2, 3, 4, 5}) << 0;
        QTest::newRow("last two") << "last" << 2 << 0 << QByteArray() << bytes({4, 5}) << 0;
        QTest::newRow("last none") << "last" << 0 << 0 << QByteArray() << QByteArray() << 0;
        QTest::newRow("last negative") << "last" << -3 << 0 << QByteArray() << QByteArray() << 0;
        // A negative position counts from the end, -2 + 4 = 2, and a length of -1 means up to the
        // newest byte.
        QTest::newRow("mid from end to newest") << "mid" << -2 << -1 << QByteArray() << bytes({4, 5}) << 0;
        QTest::newRow("mid inside") << "mid" << 1 << 2 << QByteArray() << bytes({3, 4}) << 0;
        QTest::newRow("mid zero length") << "mid" << 1 << 0 << QByteArray() << QByteArray() << 0;
        // -9 + 4 is still negative, so the read starts at the oldest byte.
        QTest::newRow("mid far negative pos") << "mid" << -9 << 2 << QByteArray() << bytes({2, 3}) << 0;
        // Past the end the position wraps instead: 5 modulo 4 is 1, where 3 is stored.
        QTest::newRow("mid pos beyond size wraps") << "mid" << 5 << 2 << QByteArray() << bytes({3, 4}) << 0;
        QTest::newRow("mid length past newest stops there")
            << "mid" << 2 << 9 << QByteArray() << bytes({4, 5}) << 0;
    }
    void searchesAndCuts()
    {
        QFETCH(QString, op);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(QByteArray, pattern);
        // This local hides the bytes() helper for the rest of the method.
        QFETCH(QByteArray, bytes);
        QFETCH(int, index);
        const ByteRingBuffer ring = wrappedRing();
        if (op == QLatin1String("indexOf"))
            QCOMPARE(ring.indexOf(pattern), index);
        else if (op == QLatin1String("last"))
            QCOMPARE(ring.last(a), bytes);
        else
            QCOMPARE(ring.mid(a, b), bytes);
    }

    void clearStartsOver()
    {
        ByteRingBuffer ring = wrappedRing();
        ring.clear();
        QVERIFY(ring.isEmpty());
        QCOMPARE(ring.size(), 0);
        QCOMPARE(ring.indexOf(bytes({4})), -1);
        QCOMPARE(ring.mid(0, -1), QByteArray());
        QCOMPARE(ring.last(3), QByteArray());
        // Fullness is reset too: the first push after clear() reports false again.
        QVERIFY(!ring.push(9));
        QCOMPARE(ring.mid(0, -1), bytes({9}));
        QCOMPARE(ring.append(bytes({8, 7, 6})), 3);
        // One byte plus three fills the four places exactly, so 9 survives as the oldest.
        QCOMPARE(ring.last(4), bytes({9, 8, 7, 6}));
    }

    void capacityOfOne()
    {
        ByteRingBuffer ring(1);
        // With a single place the very first push already fills the ring, and every later one
        // replaces its only byte.
        QVERIFY(ring.push(1));
        QVERIFY(ring.push(2));
        QCOMPARE(ring.last(5), bytes({2}));
        QCOMPARE(ring.indexOf(bytes({2})), 0);
    }
};

KV_TEST_GUILESS_MAIN(TestByteRingBuffer)
#include "tst_byteringbuffer.moc"
