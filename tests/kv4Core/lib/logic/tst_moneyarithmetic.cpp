/*
 * Checks money helpers, mostly with tables of inputs and expected results: percentages, products,
 * quotients, shares, overflow-checked sums and conversions to text and double. A _data slot fills
 * the table that Qt Test feeds row by row to the slot of the same name. The rows favour halves,
 * decimals a double cannot hold exactly, negative amounts, the ends of the 64-bit range and
 * not-a-number. Rounding differs from helper to helper, so an expectation from one table does not
 * carry over to another.
 */
#include "logic/moneyarithmetic.h"
#include "testcaseregistry.h"

#include <QTest>

#include <cmath>
#include <limits>

// Amounts in minor units: shares, products and conversions, exact on integers.
class TestMoneyArithmetic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void percentOf_data()
    {
        QTest::addColumn<double>("percent");
        // Qt Test checks the type of a streamed value against its column, so the integer literals
        // below are wrapped in qint64.
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<qint64>("share");
        QTest::newRow("12.5 rounds up") << 10.0 << qint64(125) << qint64(13);
        QTest::newRow("12.4") << 10.0 << qint64(124) << qint64(12);
        // 15 % of 83 is 12.45. Rounding first to 12.5 and then to a whole number would give 13, so
        // the share must be rounded in one step.
        QTest::newRow("12.45: the first decimal decides") << 15.0 << qint64(83) << qint64(12);
        QTest::newRow("no percent") << 0.0 << qint64(1000) << qint64(0);
        QTest::newRow("no amount") << 15.0 << qint64(0) << qint64(0);
        // The exact share is -12.1 and becomes -13, while a positive 12.4 becomes 12: below zero
        // even a small fraction moves the share down. The whole share -12 in the next row stays as
        // it is.
        QTest::newRow("negative share rounds down") << -10.0 << qint64(121) << qint64(-13);
        QTest::newRow("negative whole share") << -10.0 << qint64(120) << qint64(-12);
        QTest::newRow("negative amount") << 10.0 << qint64(-121) << qint64(-13);
        // Exact halves that a double puts just below .5.
        QTest::newRow("29 % of 50") << 29.0 << qint64(50) << qint64(15);
        QTest::newRow("57 % of 50") << 57.0 << qint64(50) << qint64(29);
        QTest::newRow("0.7 % of 1500") << 0.7 << qint64(1500) << qint64(11);
        QTest::newRow("0.12 % of 1250") << 0.12 << qint64(1250) << qint64(2);
        QTest::newRow("12.5 % of 1000") << 12.5 << qint64(1000) << qint64(125);
        QTest::newRow("whole amount") << 100.0 << qint64(123457) << qint64(123457);
        // The exact share is 5000000000.5, so this row tests the half as well as the width.
        QTest::newRow("beyond 32 bits") << 50.0 << qint64(10000000001) << qint64(5000000001);
        // A double has a 53-bit mantissa and cannot hold this 63-bit value, so a calculation
        // through one would miss the expected result.
        QTest::newRow("largest amount") << 100.0 << std::numeric_limits<qint64>::max()
                                        << std::numeric_limits<qint64>::max();
        // Twice the largest value does not fit, and the result stays at the maximum instead of
        // wrapping to a negative number.
        QTest::newRow("overflow clamps") << 200.0 << std::numeric_limits<qint64>::max()
                                         << std::numeric_limits<qint64>::max();
        QTest::newRow("not a number") << std::nan("") << qint64(1000) << qint64(0);
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << qint64(1000) << qint64(0);
    }
    void percentOf()
    {
        QFETCH(double, percent);
        QFETCH(qint64, amount);
        QFETCH(qint64, share);
        // The :: is needed: inside the class the plain name finds the test slot, not the function
        // under test.
        QCOMPARE(::percentOf(percent, amount), share);
    }

    void products_data()
    {
        QTest::addColumn<qint64>("price");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("up");
        QTest::addColumn<qint64>("down");
        // In doubles 100 * 1.1 lies slightly above 110, and a plain ceil would give 111. The next
        // row is the opposite case: 100 * 0.29 falls just below 29 and would be cut to 28.
        QTest::newRow("100 x 1.1") << qint64(100) << 1.1 << qint64(110) << qint64(110);
        QTest::newRow("100 x 0.29") << qint64(100) << 0.29 << qint64(29) << qint64(29);
        QTest::newRow("101 x 1.5") << qint64(101) << 1.5 << qint64(152) << qint64(151);
        QTest::newRow("99 x 0.333") << qint64(99) << 0.333 << qint64(33) << qint64(32);
        QTest::newRow("150 x 0.333") << qint64(150) << 0.333 << qint64(50) << qint64(49);
        QTest::newRow("no quantity") << qint64(100) << 0.0 << qint64(0) << qint64(0);
        // The product is -151.5. Rounding up and cutting the fraction both move towards zero here,
        // so the two columns agree.
        QTest::newRow("return line") << qint64(101) << -1.5 << qint64(-151) << qint64(-151);
        QTest::newRow("not a number") << qint64(100) << std::nan("") << qint64(0) << qint64(0);
    }
    void products()
    {
        QFETCH(qint64, price);
        QFETCH(double, quantity);
        QFETCH(qint64, up);
        QFETCH(qint64, down);
        QCOMPARE(ceilOfProduct(price, quantity), up);
        QCOMPARE(truncOfProduct(price, quantity), down);
    }

    void quotients_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("truncated");
        QTest::addColumn<qint64>("rounded");
        QTest::newRow("30 / 0.5") << qint64(30) << 0.5 << qint64(60) << qint64(60);
        // The quotient is about 344.83, which separates the two helpers: cut it is 344, rounded
        // 345.
        QTest::newRow("100 / 0.29, exactly") << qint64(100) << 0.29 << qint64(344) << qint64(345);
        QTest::newRow("29 / 0.29 is exactly 100") << qint64(29) << 0.29 << qint64(100) << qint64(100);
        QTest::newRow("100 / 3") << qint64(100) << 3.0 << qint64(33) << qint64(33);
        QTest::newRow("50 / 3: the half rounds away") << qint64(50) << 3.0 << qint64(16) << qint64(17);
        // The quotient is about -16.67: truncation goes towards zero to -16, rounding goes to the
        // nearest, -17.
        QTest::newRow("-50 / 3") << qint64(-50) << 3.0 << qint64(-16) << qint64(-17);
        QTest::newRow("no quantity: no division") << qint64(100) << 0.0 << qint64(0) << qint64(0);
        QTest::newRow("not a number") << qint64(100) << std::nan("") << qint64(0) << qint64(0);
    }
    void quotients()
    {
        QFETCH(qint64, amount);
        QFETCH(double, quantity);
        // QTEST fetches the expected value from the named column itself, so truncated and rounded
        // need no QFETCH.
        QTEST(truncOfQuotient(amount, quantity), "truncated");
        QTEST(roundedQuotient(amount, quantity), "rounded");
    }

    // Shares of a whole, exact beyond what a float or double holds.
    void shares()
    {
        QCOMPARE(truncShare(1000, 1000, 3000), qint64(333));
        QCOMPARE(truncShare(100, 200, 300), qint64(66));
        QCOMPARE(roundedShare(100, 100, 300), qint64(33));
        QCOMPARE(roundedShare(100, 50, 300), qint64(17));
        // The product of the first two arguments is about 4.0e18 and still fits 64 bits. The exact
        // share is 1000000000.5, cut to 1000000000.
        QCOMPARE(truncShare(2000000001, 2000000001, 4000000002), qint64(1000000000));
        QCOMPARE(truncShare(16777217, 1, 1), qint64(16777217)); // a float would give 16777216
        // A whole of 0 gives a share of 0 instead of a division by zero.
        QCOMPARE(truncShare(5, 5, 0), qint64(0));
        QCOMPARE(clampedToInt(qint64(3000000000)), std::numeric_limits<int>::max());
        QCOMPARE(clampedToInt(qint64(-3000000000)), std::numeric_limits<int>::min());
        QVERIFY(fitsInt(std::numeric_limits<int>::max()));
        // The cast comes before the addition, because adding 1 to the largest int would overflow.
        QVERIFY(!fitsInt(qint64(std::numeric_limits<int>::max()) + 1));
    }

    void addAmount_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<bool>("added");
        QTest::addColumn<qint64>("after");
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        QTest::newRow("plain") << qint64(2500) << qint64(1500) << true << qint64(4000);
        QTest::newRow("past 32 bits") << qint64(2147483647) << qint64(1) << true << qint64(2147483648);
        QTest::newRow("refund") << qint64(100) << qint64(-250) << true << qint64(-150);
        QTest::newRow("up to the top") << max - 1 << qint64(1) << true << max;
        // A sum that would overflow is refused: false comes back and the total keeps its old
        // value.
        QTest::newRow("over the top") << max << qint64(1) << false << max;
        QTest::newRow("under the bottom") << min << qint64(-1) << false << min;
    }
    void addAmount()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, amount);
        QFETCH(bool, added);
        QFETCH(qint64, after);
        // QFETCH makes total a local copy, so changing it through the pointer leaves the table row
        // alone.
        QCOMPARE(::addAmount(&total, amount), added);
        QCOMPARE(total, after);
    }

    void roundTo2Decimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        QTest::newRow("half up") << 0.125 << 0.13;
        QTest::newRow("half away from zero") << -0.125 << -0.13;
        // The nearest double to 1.005 is a little below it, so there is no half to round up,
        // unlike 0.125, which is exact in binary.
        QTest::newRow("stored below the half") << 1.005 << 1.0;
        QTest::newRow("already two decimals") << 12.34 << 12.34;
    }
    void roundTo2Decimals()
    {
        QFETCH(double, value);
        QFETCH(double, rounded);
        // QCOMPARE allows doubles a tiny relative difference, far smaller than the 0.01 that a
        // wrong rounding would cause.
        QCOMPARE(::roundTo2Decimals(value), rounded);
    }

    void conversions_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("zero") << qint64(0) << "0.00" << 0.0;
        QTest::newRow("cents") << qint64(12345) << "123.45" << 123.45;
        // The whole part of -5 / 100 is 0 and has no sign, so the minus must be written
        // separately.
        QTest::newRow("negative cents") << qint64(-5) << "-0.05" << -0.05;
        QTest::newRow("negative") << qint64(-12345) << "-123.45" << -123.45;
        QTest::newRow("1.99") << qint64(199) << "1.99" << 1.99;
        // From 131072 upwards a float moves in steps of 1/64 and cannot keep the .01.
        QTest::newRow("past float precision") << qint64(13107201) << "131072.01" << 131072.01;
        QTest::newRow("beyond 32 bits") << qint64(1234567890123) << "12345678901.23" << 12345678901.23;
        // The smallest qint64 has no positive counterpart, so the text cannot be made by simply
        // negating the amount first.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-92233720368547758.08"
                                  << -92233720368547758.08;
    }
    void conversions()
    {
        QFETCH(qint64, amount);
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(minorUnitsToText(amount), text);
        QCOMPARE(minorUnitsToDouble(amount), value);
    }
};

KV_TEST_GUILESS_MAIN(TestMoneyArithmetic)
#include "tst_moneyarithmetic.moc"
