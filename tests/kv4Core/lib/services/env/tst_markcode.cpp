/*
 * Checks how MarkCode cuts a scanned code into product number, serial and tail, and what it
 * derives from the bytes: short number, weight, identity part, base-80 value and product equality.
 * Qt Test runs parse() and sameProduct() once for each row their _data() methods add. Many inputs
 * are put together from the two constants below, so a change to either reaches several tests.
 */
#include "services/env/markcode.h"
#include "testcaseregistry.h"

#include <QTest>

namespace {
// A hex escape takes in the hex digits that follow it, so "\x1d93" in one literal would not be
// this byte followed by 93.
const QByteArray GS("\x1d");
// Fourteen digits: the barcode 4601234567890 with a zero in front, which is why Gtin.mid(1) gives
// that barcode.
const QByteArray Gtin("04601234567890");
} // namespace

class TestMarkCode : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("scanned");
        QTest::addColumn<QByteArray>("gtin");
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("gs1 with leading GS") << GS + "01" + Gtin + "21ABC123" + GS + "93XYZ" << Gtin
                                             << QByteArray("ABC123") << QByteArray("93XYZ");
        QTest::newRow("gs1 without leading GS") << "01" + Gtin + "21ABC123" + GS + "93XYZ" << Gtin
                                                << QByteArray("ABC123") << QByteArray("93XYZ");
        // After 01 come thirteen digits and an A, so this is not read as a product number and the
        // code is cut by position: the first 14 bytes, 01046012345678, are the gtin and the
        // remaining 9A21X the serial.
        QTest::newRow("letter in product number") << QByteArray("010460123456789A21X") << QByteArray("010460123456789A").left(14)
                                                  << QByteArray("9A21X") << QByteArray();
        // 17 stands where 21 would start the serial, so serial and tail stay empty.
        QTest::newRow("no serial element") << "01" + Gtin + "17250101" << Gtin << QByteArray() << QByteArray();
        QTest::newRow("serial to the end") << "01" + Gtin + "21SER" << Gtin << QByteArray("SER") << QByteArray();
        QTest::newRow("ean-13") << QByteArray("4601234567890") << QByteArray("4601234567890") << QByteArray()
                                << QByteArray();
        QTest::newRow("trimmed") << QByteArray(" \n4601234567890\r\n ") << QByteArray("4601234567890")
                                 << QByteArray() << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    }
    void parse()
    {
        QFETCH(QByteArray, scanned);
        QFETCH(QByteArray, gtin);
        QFETCH(QByteArray, serial);
        QFETCH(QByteArray, tail);
        const MarkCode code(scanned);
        QCOMPARE(code.gtin(), gtin);
        QCOMPARE(code.serial(), serial);
        QCOMPARE(code.tail(), tail);
        QCOMPARE(code.hasSerial(), !serial.isEmpty());
        // GS is not whitespace to trimmed(), so a leading one stays in code() although the gtin is
        // found behind it.
        QCOMPARE(code.code(), scanned.trimmed());
    }

    void shortGtin()
    {
        // Leading zeros go, but a number made of zeros alone keeps one digit.
        QCOMPARE(MarkCode("01" + QByteArray(14, '0')).shortGtin(), QByteArray("0"));
        QCOMPARE(MarkCode("01" + Gtin + "21S").shortGtin(), Gtin.mid(1));
        QCOMPARE(MarkCode("4601234567890").shortGtin(), QByteArray("4601234567890"));
    }

    void weight()
    {
        // 22, then item 00123, then 01234 thousandths, giving 1.234; the last digit, 5, is not
        // part of the weight.
        QCOMPARE(MarkCode("2200123012345").weight(), 1.234);
        // A carriage return among the digits does not shift the positions.
        QCOMPARE(MarkCode("22001230\r12345").weight(), 1.234);
        QCOMPARE(MarkCode("abc").weight(), 0.0);
        QVERIFY(MarkCode("2200123012345").isWeightCode());
        QCOMPARE(MarkCode("2200123012345").itemCode(), QByteArray("00123"));
    }

    void sameProduct_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("two scale labels, other weights") << QByteArray("2200123012345") << QByteArray("2200123099999")
                                                         << true;
        QTest::newRow("scale labels of other items") << QByteArray("2200123012345") << QByteArray("2200124012345")
                                                     << false;
        QTest::newRow("scale label and gs1") << QByteArray("2200123012345") << "01" + Gtin + "21S" << false;
        // 04601234567890 without its leading zero equals the plain barcode.
        QTest::newRow("gs1 and its barcode") << "01" + Gtin + "21S" << Gtin.mid(1) << true;
        QTest::newRow("other barcodes") << QByteArray("4601234567890") << QByteArray("4601234567891") << false;
    }
    void sameProduct()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, same);
        QCOMPARE(MarkCode(a).sameProduct(b), same);
    }

    void identityAndSeparators()
    {
        // This holds 24 bytes; the x added below makes 25. With no GS the identity is then the
        // first 21 bytes: 18 through the 21 that opens the serial, and 5Ab of the serial.
        const QByteArray code25("0104601234567890215AbCdE");
        QCOMPARE(MarkCode(code25 + "x").identityPart(), (code25 + "x").left(21));
        // Just 21 bytes without a GS yield no identity, not the whole code.
        QCOMPARE(MarkCode(code25.left(21)).identityPart(), QByteArray());
        // A GS ends the identity wherever it stands, here after 19 bytes.
        QCOMPARE(MarkCode("01" + Gtin + "21S" + GS + "93AB").identityPart(), "01" + Gtin + "21S");

        const MarkCode withGs("01" + Gtin + "21S" + GS + "93AB");
        QVERIFY(withGs.hasGroupSeparator());
        QCOMPARE(withGs.escapedCode(), "01" + Gtin + "21S\\u001d93AB");
        QVERIFY(MarkCode(withGs.escapedCode()).hasGroupSeparator());
        QVERIFY(!MarkCode("4601234567890").hasGroupSeparator());
        QCOMPARE(withGs.toBase64(), QString::fromLatin1(withGs.code().toBase64()));
    }

    void base80()
    {
        // offsets 21..24 hold "BAAb": 1*80^3 + 0 + 0 + 27
        const QByteArray code = QByteArray(21, '0') + "BAAb";
        QCOMPARE(MarkCode(code).base80Value(), 1 * 512000 + 27);
        // A question mark is worth 79 and the double quote 63, which gives 40959983, just under
        // 80^4.
        QCOMPARE(MarkCode(QByteArray(21, '0') + "???\"").base80Value(), ((79 * 80 + 79) * 80 + 79) * 80 + 63);
        // With 23 bytes, offsets 23 and 24 do not exist; the result is 0, not a value from the two
        // digits present.
        QCOMPARE(MarkCode(QByteArray(21, '0') + "AB").base80Value(), 0);
    }
};

KV_TEST_GUILESS_MAIN(TestMarkCode)
#include "tst_markcode.moc"
