#include "shared/kktlogsarchive/gzip.h"
#include "testcaseregistry.h"

#include <QRandomGenerator>
#include <QTest>

#include <zlib.h>

class TestGzip : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray("x");
        QTest::newRow("json") << QByteArray(R"([{"table":"order","fields":{"uuid":"a","status":"given"}}])");
        // Larger than both chunk sizes, so the output is collected in several steps.
        QByteArray big;
        for (int i = 0; i < 20000; ++i)
            big += QByteArray::number(QRandomGenerator::global()->generate());
        QTest::newRow("several chunks") << big;
    }
    void roundTrip()
    {
        QFETCH(QByteArray, data);
        const QByteArray packed = gzipCompress(data, 9);
        QVERIFY(packed.startsWith("\x1f\x8b")); // a gzip member, not raw deflate
        QCOMPARE(gzipDecompress(packed), data);
    }

    // Every damaged input gives an empty array, never a partial result.
    void damagedInput_data()
    {
        const QByteArray text(5000, 'a');
        const QByteArray packed = gzipCompress(text + QByteArray("tail of the text"), 9);
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("four bytes") << packed.left(4);
        QTest::newRow("cut before the end marker") << packed.left(packed.size() - 6);
        QTest::newRow("cut in the middle") << packed.left(packed.size() / 2);
        QTest::newRow("plain json") << QByteArray(R"({"a": 1, "b": [1, 2, 3]})");
        QTest::newRow("raw deflate") << QByteArray::fromHex("789c4b4c4a0600024d0127");
        QByteArray corrupted = packed;
        corrupted[12] = char(corrupted[12] ^ 0x5a);
        QTest::newRow("corrupted") << corrupted;
    }
    void damagedInput()
    {
        QFETCH(QByteArray, input);
        QVERIFY(gzipDecompress(input).isEmpty());
    }

    // Data after the first member is ignored.
    void firstMemberOnly()
    {
        const QByteArray first = gzipCompress("first", 6);
        const QByteArray second = gzipCompress("second", 6);
        QCOMPARE(gzipDecompress(first + second), QByteArray("first"));
    }

    void levelsAffectSize()
    {
        const QByteArray text = QByteArray("order status packaged given ").repeated(400);
        const QByteArray stored = gzipCompress(text, 0);
        const QByteArray best = gzipCompress(text, 9);
        QVERIFY(stored.size() > text.size());
        QVERIFY(best.size() < text.size() / 10);
        QCOMPARE(gzipDecompress(stored), text);
        QVERIFY(gzipCompress(text, 42).isEmpty()); // zlib refuses the level
    }

    // Inflating stops at the limit: a stream that fits it comes back whole,
    // one byte more gives nothing and says why; damage is not "too large".
    void inflateLimit_data()
    {
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("exactly the limit") << qsizetype(100000) << false;
        QTest::newRow("one byte past") << qsizetype(99999) << true;
        QTest::newRow("far past") << qsizetype(10) << true;
    }
    void inflateLimit()
    {
        QFETCH(qsizetype, limit);
        QFETCH(bool, tooLarge);
        const QByteArray text(100000, 'z');
        bool over = !tooLarge;
        const QByteArray out = gzipDecompress(gzipCompress(text, 9), limit, &over);
        QCOMPARE(over, tooLarge);
        QCOMPARE(out, tooLarge ? QByteArray() : text);

        over = true;
        QVERIFY(gzipDecompress(gzipCompress(text, 9).chopped(8), 10, &over).isEmpty());
        QVERIFY(over); // cut short, but the limit came first
        over = true;
        QVERIFY(gzipDecompress("not gzip at all", 10, &over).isEmpty());
        QVERIFY(!over);
    }
};

KV_TEST_GUILESS_MAIN(TestGzip)
#include "tst_gzip.moc"
