#include "appcore/appcore.h"
#include "selectionreader.h"
#include "flowbench.h"
#include "flowrecords.h"
#include "flows/receiptitem/ichangereceiptitem.h"
#include "services/mathcore/recipechangeprice.h"
#include "testcaseregistry.h"

#include <QTest>

using namespace FlowRecords;

namespace {

// The base's helpers, called on the test's thread as a flow body calls them.
class Helpers : public IChangeReceiptItem
{
public:
    Helpers(AppEnv *env, const AppServices &services)
        : IChangeReceiptItem(env, services, FlowRequest({}, orderKeys()), QStringLiteral("helpers"))
    {
    }
    QFuture<QList<QJSValue>> run() override { return {}; }
    using IChangeReceiptItem::itemDiscount;
    using IChangeReceiptItem::receiptDiscount;
    using IChangeReceiptItem::removeEmptyReceipt;
    using IChangeReceiptItem::saveOrder;
    using IChangeReceiptItem::saveReceiptItems;
    using IChangeReceiptItem::transferRecipeChanges;
};

ReceiptItem line(const QString &uuid, double percent, int sum, int discountId = 0)
{
    ReceiptItem item = FlowRecords::item(uuid, "r-1");
    item.discount_base_percent = percent;
    item.discount_base_sum = sum;
    item.discount_id = discountId;
    return item;
}

} // namespace

// The base of the receipt-line flows: which discount applies to a menu line
// and to the receipts, and the writers that store only what changed.
class TestIChangeReceiptItem : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;
    std::unique_ptr<Helpers> m_helpers;

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        m_bench->exec("INSERT INTO discount (id, uuid, type, name, percent, sum, entity, entity_io_type, calc_type) "
                      "VALUES (3, 'd-3', 'simple', 'd', 1500, 0, 'e', 'i', 'percent')");
        m_bench->env().discountModel.update();
        QTRY_COMPARE(m_bench->env().discountModel.discountById(3).id, 3);
        m_bench->store(order("o-1"));
        m_bench->store(receipt("r-1", "o-1"));
        m_bench->store(QList<ReceiptItem>{item("i-1", "r-1"), item("i-2", "r-1")});
        m_bench->env().selectedOrder.set(order("o-1"));
        FlowBench::settle();
        m_bench->clearSeen();
        m_helpers = std::make_unique<Helpers>(&m_bench->env(), m_bench->core().appServices());
    }
    void cleanup()
    {
        m_helpers.reset();
        m_bench.reset();
    }

    // The line's discount: the average of the base percents (7.5 gives 7),
    // else the largest base sum; a catalogue discount found first decides,
    // one the model lacks counts for nothing.
    void itemDiscount()
    {
        DiscountRule rule = m_helpers->itemDiscount({line("a", 10.0, 0), line("b", 5.0, 0)}, 7, 0);
        QCOMPARE(rule.calc_type, "percent");
        QCOMPARE(rule.percent, 7);
        QCOMPARE(rule.is_receipt, 0);
        rule = m_helpers->itemDiscount({line("a", 0, 100), line("b", 0, 300)}, 7, 0);
        QCOMPARE(rule.calc_type, "sum");
        QCOMPARE(rule.sum, 300);
        rule = m_helpers->itemDiscount({line("a", 0, 0, 99), line("b", 0, 0, 3), line("c", 10.0, 0)}, 7, 0);
        QCOMPARE(rule.percent, 1500);
        QVERIFY(m_helpers->itemDiscount({line("a", 10.0, 0)}, 8, 0).calc_type.isEmpty());
    }

    // The receipts' discount is one rule of the order, read from its row:
    // its percent, else its fixed sum as set; what a receipt
    // still holds (a base left from before an undo or a removal) is no rule.
    void receiptDiscount()
    {
        auto orderWith = [](int percent, int sum, int discountId) {
            Order order = FlowRecords::order("o-1");
            order.discount_base_percent = percent;
            order.discount_base_sum = sum;
            order.discount_id = discountId;
            return order;
        };
        DiscountRule rule = m_helpers->receiptDiscount(orderWith(0, 400, 0));
        QCOMPARE(rule.calc_type, "sum");
        QCOMPARE(rule.sum, 400);
        QCOMPARE(rule.is_receipt, 1);
        rule = m_helpers->receiptDiscount(orderWith(1000, 0, 0));
        QCOMPARE(rule.calc_type, "percent");
        QCOMPARE(rule.percent, 1000);
        // A catalogue discount's rule is what the row kept when it was set,
        // never what this terminal's catalogue holds (discount 3 is 15 % there).
        rule = m_helpers->receiptDiscount(orderWith(1000, 0, 3));
        QCOMPARE(rule.percent, 1000);
        QVERIFY(m_helpers->receiptDiscount(orderWith(0, 0, 3)).calc_type.isEmpty());
        QVERIFY(m_helpers->receiptDiscount(orderWith(0, 0, 0)).calc_type.isEmpty());
    }

    // Rows equal to their stored version (the update time aside) are neither
    // written nor journalled; a changed one is, once.
    void writersStoreOnlyChanges()
    {
        ReceiptItem same = item("i-1", "r-1");
        same.setUpdatedAt(Past + 50);
        ReceiptItem changed = item("i-2", "r-1");
        changed.setComment("без соли");
        m_helpers->saveReceiptItems({same, changed});
        QVERIFY(m_bench->journal("i-1").isEmpty());
        QCOMPARE(m_bench->journal("i-2").size(), 1);
        QCOMPARE(m_bench->scalar("SELECT comment FROM receipt_item WHERE uuid = 'i-2'").toString(), "без соли");

        Order order = selectedIn(m_bench->env());
        m_helpers->saveOrder(order);
        QVERIFY(m_bench->journal("o-1").isEmpty());
        order.setComment("к окну");
        m_helpers->saveOrder(order);
        QCOMPARE(m_bench->journal("o-1").size(), 1);
        QCOMPARE(selectedIn(m_bench->env()).comment, "к окну");
    }

    // Modifiers moved to a line of a fractional quantity are priced exactly,
    // as a new modifier of that line is: 100 by 0.29 is 29 (not 28); a
    // removal stays with the source.
    void transferPricesExactly_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<int>("price");
        QTest::newRow("0.07") << 0.07 << 7;
        QTest::newRow("0.29") << 0.29 << 29;
        QTest::newRow("0.57") << 0.57 << 57;
        QTest::newRow("1.1") << 1.1 << 110;
        QTest::newRow("2.675") << 2.675 << 267;
        QTest::newRow("4.35") << 4.35 << 435;
    }
    void transferPricesExactly()
    {
        QFETCH(double, quantity);
        QFETCH(int, price);
        m_bench->exec("INSERT INTO recipe_change (id, uuid, type, name) VALUES (1, 'rc-1', 'change', 'size')");
        m_bench->exec("INSERT INTO recipe_change_to (id, recipe_change_id, price) VALUES (3, 1, 100)");
        m_bench->exec("INSERT INTO receipt_item_recipe_change (uuid, receipt_item_uuid, base_price, price, total, "
                      "quantity, recipe_change_to_id, discount_amount, discount_receipt_amount, is_removed, created_at, "
                      "updated_at) VALUES ('c-1', 'i-1', 100, 100, 200, 2, 3, 5, 0, 0, 1, 1), "
                      "('c-2', 'i-1', 0, 0, 0, 0, 0, 0, 0, 1, 1, 1)");
        ReceiptItem target = item("t-1", "r-1");
        target.quantity = quantity;
        const RecipeChangeTransfer transfer = m_helpers->transferRecipeChanges(target, item("i-1", "r-1"));
        QCOMPARE(transfer.changes.size(), 2);
        const ReceiptItemRecipeChange moved = transfer.changes.first().uuid == "c-1" ? transfer.changes.first()
                                                                                   : transfer.changes.last();
        QCOMPARE(moved.receipt_item_uuid, "t-1");
        QCOMPARE(moved.price, price);
        QCOMPARE(qint64(moved.price), recipeChangePrice({true, false}, 100, 1, quantity).price);
        QCOMPARE(moved.total, 2 * price);
        QCOMPARE(moved.discount_amount, 0);
        QCOMPARE(transfer.total, qint64(2 * price));
    }

    // A receipt is deleted only once no live line of it is left; one not in
    // the list is loaded.
    void removeEmptyReceipt()
    {
        QList<Receipt> receipts;
        QList<ReceiptItem> items{item("i-1", "r-1")};
        QVERIFY(!m_helpers->removeEmptyReceipt("r-1", 5, items, receipts));
        items.first().deleted_at = 4;
        QVERIFY(m_helpers->removeEmptyReceipt("r-1", 5, items, receipts));
        QCOMPARE(receipts.size(), 1);
        QCOMPARE(receipts.first().uuid, "r-1");
        QCOMPARE(receipts.first().deleted_at, qlonglong(5));
    }
};

KV_TEST_GUILESS_MAIN(TestIChangeReceiptItem)
#include "tst_ichangereceiptitem.moc"
