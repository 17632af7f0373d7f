#include "services/mathcore/ordercontent.h"
#include "services/syncdb/shared/paidbill.h"
#include "testcaseregistry.h"

#include <QTest>

// Which lines and modifiers leave a paid bill: those added in a second after
// their receipt's payment (its own, else its order's), never one of an unpaid
// receipt, of a removed one, or whose payment second is not known; a line
// that keeps its place but loses a modifier is named for its money again.
class TestPaidBill : public QObject
{
    Q_OBJECT
private:
    // An order of one receipt with one line, both as the columns name them,
    // and a modifier of the line created with it.
    static OrderContent content(bool receiptPaid, qint64 receiptClosed, bool orderPaid, qint64 orderClosed,
                                qint64 lineCreated, qint64 lineRemoved, qint64 receiptRemoved)
    {
        OrderContent order;
        order.order.uuid = QStringLiteral("o");
        order.order.is_paid = orderPaid;
        order.order.closed_at = orderClosed;
        Receipt receipt;
        receipt.uuid = QStringLiteral("r");
        receipt.is_paid = receiptPaid;
        receipt.closed_at = receiptClosed;
        receipt.deleted_at = receiptRemoved;
        order.receipts << receipt;
        ReceiptItem line;
        line.uuid = QStringLiteral("l");
        line.receipt_uuid = receipt.uuid;
        line.created_at = lineCreated;
        line.deleted_at = lineRemoved;
        line.in_work = true;
        order.items << line;
        ReceiptItemRecipeChange modifier;
        modifier.uuid = QStringLiteral("m");
        modifier.receipt_item_uuid = line.uuid;
        modifier.created_at = lineCreated;
        order.recipe_changes << modifier;
        return order;
    }

private Q_SLOTS:
    void leaves_data()
    {
        QTest::addColumn<bool>("receiptPaid");
        QTest::addColumn<qint64>("receiptClosed");
        QTest::addColumn<bool>("orderPaid");
        QTest::addColumn<qint64>("orderClosed");
        QTest::addColumn<qint64>("created");
        QTest::addColumn<qint64>("removed");
        QTest::addColumn<qint64>("receiptRemoved");
        QTest::addColumn<bool>("crossed");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("receipt paid, line a second later") << true << qint64(100) << false << qint64(0) << qint64(101) << qint64(0) << qint64(0) << true << true;
        QTest::newRow("receipt paid, line in its second") << true << qint64(100) << false << qint64(0) << qint64(100) << qint64(0) << qint64(0) << false << false;
        QTest::newRow("receipt paid, line before") << true << qint64(100) << false << qint64(0) << qint64(90) << qint64(0) << qint64(0) << false << false;
        QTest::newRow("order paid, receipt not, line later") << false << qint64(0) << true << qint64(100) << qint64(105) << qint64(0) << qint64(0) << true << true;
        QTest::newRow("receipt's own second over the order's") << true << qint64(110) << true << qint64(100) << qint64(105) << qint64(0) << qint64(0) << false << false;
        QTest::newRow("receipt paid, no second known") << true << qint64(0) << false << qint64(0) << qint64(105) << qint64(0) << qint64(0) << false << false;
        QTest::newRow("nothing paid") << false << qint64(100) << false << qint64(100) << qint64(105) << qint64(0) << qint64(0) << false << false;
        QTest::newRow("line already removed") << true << qint64(100) << false << qint64(0) << qint64(101) << qint64(102) << qint64(0) << true << false;
        QTest::newRow("receipt removed") << true << qint64(100) << false << qint64(0) << qint64(101) << qint64(0) << qint64(120) << false << false;
    }
    void leaves()
    {
        QFETCH(bool, receiptPaid);
        QFETCH(qint64, receiptClosed);
        QFETCH(bool, orderPaid);
        QFETCH(qint64, orderClosed);
        QFETCH(qint64, created);
        QFETCH(qint64, removed);
        QFETCH(qint64, receiptRemoved);
        QFETCH(bool, crossed);
        QFETCH(bool, dropped);
        OrderContent order = content(receiptPaid, receiptClosed, orderPaid, orderClosed, created, removed, receiptRemoved);
        const QStringList both{QStringLiteral("l"), QStringLiteral("m")};
        QCOMPARE(PaidBill::crossed(order), crossed ? both : QStringList());
        const PaidBill::Dropped gone = PaidBill::dropCrossed(order, 500);
        // A removed line's modifier leaves with it.
        QCOMPARE(gone.records, dropped ? both : crossed ? QStringList{QStringLiteral("m")} : QStringList());
        const ReceiptItem &line = order.items.first();
        QCOMPARE(line.deleted_at, dropped ? qint64(500) : removed);
        QCOMPARE(line.in_work, !dropped);
        QCOMPARE(order.recipe_changes.first().deleted_at, crossed ? qint64(500) : qint64(0));
    }

    // A modifier added after the payment to a line that was charged leaves;
    // the line stays and is named for its money again.
    void aModifierLeavesItsChargedLine()
    {
        OrderContent order = content(true, 100, false, 0, 90, 0, 0);
        order.recipe_changes.first().created_at = 101;
        QCOMPARE(PaidBill::crossed(order), QStringList{QStringLiteral("m")});
        const PaidBill::Dropped gone = PaidBill::dropCrossed(order, 500);
        QCOMPARE(gone.records, QStringList{QStringLiteral("m")});
        QCOMPARE(gone.retotal, QSet<QString>{QStringLiteral("l")});
        QCOMPARE(order.items.first().deleted_at, qint64(0));
        QCOMPARE(order.recipe_changes.first().deleted_at, qint64(500));
    }
};

KV_TEST_GUILESS_MAIN(TestPaidBill)
#include "tst_paidbill.moc"
