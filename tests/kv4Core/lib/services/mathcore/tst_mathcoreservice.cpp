#include "flowrecords.h"
#include "services/mathcore/mathcoreservice.h"

#include <QTest>

using namespace FlowRecords;

namespace {

// Live lines of the given amounts on receipt r-1 of order o-1, created one
// second apart in list order.
OrderContent content(const QList<int> &amounts)
{
    OrderContent content;
    content.order = order("o-1");
    content.receipts << receipt("r-1", "o-1");
    for (int i = 0; i < amounts.size(); ++i) {
        ReceiptItem line = item(QStringLiteral("i-%1").arg(i), "r-1");
        line.menu_price = amounts.at(i);
        line.setCreatedAt(Past + i);
        content.items << line;
    }
    return content;
}

DiscountRule rule(const QString &calcType, int percent, int sum, int isReceipt = 1)
{
    DiscountRule rule;
    rule.calc_type = calcType;
    rule.percent = percent;
    rule.sum = sum;
    rule.is_receipt = isReceipt;
    return rule;
}

QList<int> receiptShares(const OrderContent &result)
{
    QList<int> shares;
    for (const ReceiptItem &line : result.items)
        shares << line.discount_receipt;
    return shares;
}

} // namespace

class TestMathCoreService : public QObject
{
    Q_OBJECT
private:
    MathCoreService m_math;

private Q_SLOTS:
    // Shares are rounded per line and the difference settled one unit at a
    // time from the oldest line on.
    void receiptDiscountShares_data()
    {
        QTest::addColumn<QList<int>>("amounts");
        QTest::addColumn<QString>("calcType");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("sum");
        QTest::addColumn<QList<int>>("shares");
        QTest::newRow("sum over three") << QList<int>{1000, 1000, 1000} << "sum" << 0 << 1000 << QList<int>{334, 333, 333};
        QTest::newRow("sum uneven") << QList<int>{100, 200} << "sum" << 0 << 100 << QList<int>{34, 66};
        QTest::newRow("percent rounds") << QList<int>{155, 155} << "percent" << 1000 << 0 << QList<int>{15, 16};
    }
    void receiptDiscountShares()
    {
        QFETCH(QList<int>, amounts);
        QFETCH(QString, calcType);
        QFETCH(int, percent);
        QFETCH(int, sum);
        QFETCH(QList<int>, shares);
        const OrderContent result = m_math.calculateReceipt({content(amounts), rule(calcType, percent, sum)});
        QCOMPARE(receiptShares(result), shares);
        int total = 0;
        for (int i = 0; i < shares.size(); ++i) {
            QCOMPARE(result.items.at(i).total, amounts.at(i) - shares.at(i));
            QCOMPARE(result.items.at(i).price, amounts.at(i) - shares.at(i));
            total += shares.at(i);
        }
        QCOMPARE(result.receipts.first().discount_amount, total);
        QCOMPARE(result.receipts.first().discount_base_sum, calcType == "percent" ? 0 : total);
        QCOMPARE(result.receipts.first().discount_base_percent, percent);
        QCOMPARE(result.order.discount_base_percent, percent);
    }

    // Deleted lines and lines of no amount leave the content untouched.
    void nothingToSpread()
    {
        OrderContent input = content({0, 1000});
        input.items[1].deleted_at = Past;
        const OrderContent result = m_math.calculateReceipt({input, rule("percent", 1000, 0)});
        QCOMPARE(result.items.at(0).changedMask, quint64(0));
        QCOMPARE(result.items.at(1).changedMask, quint64(0));
        QCOMPARE(result.receipts.first().changedMask, quint64(0));
    }

    // An item discount: each line its own share, capped at its amount; an
    // n-plus-one reward costs one unit.
    void itemDiscount()
    {
        const OrderContent fixed = m_math.calculateReceipt({content({300, 1000}), rule("sum", 0, 500, 0)});
        QCOMPARE(fixed.items.at(0).discount_amount, 300);
        QCOMPARE(fixed.items.at(0).total, 0);
        QCOMPARE(fixed.items.at(1).discount_amount, 500);
        QCOMPARE(fixed.items.at(1).discount_base_sum, 500);
        QCOMPARE(fixed.receipts.first().changedMask, quint64(0));
        DiscountRule reward = rule("percent", 10000, 0, 0);
        reward.type = "n_plus_one";
        const OrderContent free = m_math.calculateReceipt({content({400}), reward});
        QCOMPARE(free.items.first().total, 100);
    }
};

QTEST_GUILESS_MAIN(TestMathCoreService)
#include "tst_mathcoreservice.moc"
