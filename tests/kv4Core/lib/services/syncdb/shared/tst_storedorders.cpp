// The settle's read of many orders at once against the reads of one order
// that the flows make: for every order of a point that holds live, removed
// and other-typed receipts, lines in removed receipts, removed lines with
// live modifiers, a removal time of 0 and a value no field can hold, the
// batched read gives the same records (the order's row, its live "full"
// receipts, the live lines of its "full" receipts, the live modifiers of its
// live lines) and names the same unfit value as the statements of one order.

#include "logic/logicservice.h"
#include "logic/orderlogic.h"
#include "logic/receipttypes.h"
#include "services/syncdb/shared/ordermoneysettler.h"
#include "services/syncdb/shared/storedorders.h"
#include "services/syncdb/shared/storedvalues.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>

namespace {

template <typename T>
QString asText(QList<T> records)
{
    std::sort(records.begin(), records.end(), [](const T &a, const T &b) { return a.uuidValue() < b.uuidValue(); });
    QJsonArray rows;
    for (const T &record : std::as_const(records))
        rows.append(record.toJson());
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

// The records of one order as the flows read them, one statement each.
QString contentOfOne(LogicService &logic, const QString &uuid)
{
    const OrderLogic order = logic.orderLogic(uuid);
    const Order row = order.order().result();
    if (row.uuid.isEmpty())
        return QStringLiteral("absent");
    return asText(QList<Order>{row}) + asText(order.receipts(ReceiptTypes::full).result())
           + asText(order.items(ReceiptTypes::full).result()) + asText(order.receiptItemRecipeChange().result());
}

// The first unfit value of one order's records, table by table.
QString unfitOfOne(const QString &uuid)
{
    const QList<QPair<QString, QPair<const QMetaObject *, QString>>> tables{
        {"order", {&Order::staticMetaObject, "SELECT * FROM `order` WHERE uuid = ?"}},
        {"receipt", {&Receipt::staticMetaObject, "SELECT * FROM receipt WHERE order_uuid = ?"}},
        {"receipt_item",
         {&ReceiptItem::staticMetaObject,
          "SELECT i.* FROM receipt_item i JOIN receipt r ON r.uuid = i.receipt_uuid WHERE r.order_uuid = ?"}},
        {"receipt_item_recipe_change",
         {&ReceiptItemRecipeChange::staticMetaObject,
          "SELECT c.* FROM receipt_item_recipe_change c JOIN receipt_item i ON i.uuid = c.receipt_item_uuid "
          "JOIN receipt r ON r.uuid = i.receipt_uuid WHERE r.order_uuid = ?"}},
    };
    return AsyncSQLQuery::run([&] {
               for (const auto &[table, read] : tables)
                   if (const QString unfit = StoredValues::unfit(*read.first, read.second, {uuid}); !unfit.isEmpty())
                       return table + QStringLiteral(": ") + unfit;
               return QString();
           })
        .result();
}

} // namespace

class TestStoredOrders : public QObject
{
    Q_OBJECT

    void exec(const QString &sql, const QVariantList &binds)
    {
        m_db->scalar(sql, binds);
    }

    void order(const QString &uuid)
    {
        exec(QStringLiteral("INSERT INTO `order` (uuid, number, is_paid, discount_base_percent, updated_at) "
                            "VALUES (?, ?, 0, 1000, 1700000000)"),
             {uuid, uuid.right(1)});
    }

    void receipt(const QString &uuid, const QString &order, const QString &type, const QVariant &deletedAt)
    {
        exec(QStringLiteral("INSERT INTO receipt (uuid, order_uuid, type, is_paid, deleted_at, updated_at) "
                            "VALUES (?, ?, ?, 0, ?, 1700000000)"),
             {uuid, order, type, deletedAt});
    }

    void line(const QString &uuid, const QString &receipt, const QVariant &total, const QVariant &deletedAt)
    {
        exec(QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, menu_price, quantity, total, "
                            "discount_receipt, deleted_at, updated_at) VALUES (?, ?, 1, 1000, 1.5, ?, 150, ?, 1700000000)"),
             {uuid, receipt, total, deletedAt});
    }

    void modifier(const QString &uuid, const QString &line, const QVariant &deletedAt)
    {
        exec(QStringLiteral("INSERT INTO receipt_item_recipe_change (uuid, receipt_item_uuid, recipe_change_to_id, "
                            "quantity, total, deleted_at, updated_at) VALUES (?, ?, 3, 2, 6000, ?, 1700000000)"),
             {uuid, line, deletedAt});
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
        const QVariant live;
        const QVariant removed(1700000500);
        // Order a: every kind of record, live and removed.
        order(QStringLiteral("o-a"));
        receipt(QStringLiteral("r-a1"), QStringLiteral("o-a"), QStringLiteral("full"), live);
        receipt(QStringLiteral("r-a2"), QStringLiteral("o-a"), QStringLiteral("full"), removed);
        receipt(QStringLiteral("r-a3"), QStringLiteral("o-a"), QStringLiteral("return"), live);
        receipt(QStringLiteral("r-a4"), QStringLiteral("o-a"), QStringLiteral("full"), 0);
        line(QStringLiteral("i-a1"), QStringLiteral("r-a1"), 1350, live);
        line(QStringLiteral("i-a2"), QStringLiteral("r-a1"), 1350, removed);
        line(QStringLiteral("i-a3"), QStringLiteral("r-a2"), 1350, live);
        line(QStringLiteral("i-a4"), QStringLiteral("r-a3"), 1350, live);
        line(QStringLiteral("i-a5"), QStringLiteral("r-a4"), 1350, 0);
        modifier(QStringLiteral("m-a1"), QStringLiteral("i-a1"), live);
        modifier(QStringLiteral("m-a2"), QStringLiteral("i-a1"), removed);
        modifier(QStringLiteral("m-a3"), QStringLiteral("i-a2"), live);
        modifier(QStringLiteral("m-a4"), QStringLiteral("i-a4"), live);
        modifier(QStringLiteral("m-a5"), QStringLiteral("i-a3"), live);
        // Order b: a line whose total is a text, in a removed line.
        order(QStringLiteral("o-b"));
        receipt(QStringLiteral("r-b1"), QStringLiteral("o-b"), QStringLiteral("full"), live);
        line(QStringLiteral("i-b1"), QStringLiteral("r-b1"), 2000, live);
        line(QStringLiteral("i-b2"), QStringLiteral("r-b1"), QStringLiteral("many"), removed);
        // Order c: no receipt; a receipt of an order never stored.
        order(QStringLiteral("o-c"));
        receipt(QStringLiteral("r-x1"), QStringLiteral("o-x"), QStringLiteral("full"), live);
        line(QStringLiteral("i-x1"), QStringLiteral("r-x1"), 2000, live);
    }

    void cleanup() { m_db.reset(); }

    // Each order read in one batch holds what the reads of that order alone give.
    void aBatchReadsWhatEachOrderReads()
    {
        const QStringList orders{"o-a", "o-b", "o-c", "o-x", "o-none"};
        const QHash<QString, StoredOrders::Held> held =
            AsyncSQLQuery::run([&orders] { return StoredOrders::read(orders); }).result();
        LogicService logic;
        for (const QString &uuid : orders) {
            const auto found = held.constFind(uuid);
            const QString batched = found == held.cend()
                                        ? QStringLiteral("absent")
                                        : asText(QList<Order>{found->content.order}) + asText(found->content.receipts)
                                              + asText(found->content.items) + asText(found->content.recipe_changes);
            QCOMPARE(batched, contentOfOne(logic, uuid));
            QCOMPARE(found == held.cend() ? QString() : found->unfit, unfitOfOne(uuid));
        }
        // What the fixture holds is what the comparison looked at.
        QCOMPARE(held.value(QStringLiteral("o-a")).content.receipts.size(), 1);
        QCOMPARE(held.value(QStringLiteral("o-a")).content.items.size(), 2);
        QCOMPARE(held.value(QStringLiteral("o-a")).content.recipe_changes.size(), 3);
        QCOMPARE(held.value(QStringLiteral("o-b")).unfit, QStringLiteral("receipt_item: total=many"));
    }

    // Orders beyond one statement's chunk are read whole, each with its own records.
    void manyOrdersAreReadInChunks()
    {
        QStringList orders;
        for (int i = 0; i < 1203; ++i) {
            const QString uuid = QStringLiteral("o-%1").arg(i, 5, 10, QLatin1Char('0'));
            orders << uuid;
            order(uuid);
            receipt(uuid + QStringLiteral("-r"), uuid, QStringLiteral("full"), QVariant());
            line(uuid + QStringLiteral("-i"), uuid + QStringLiteral("-r"), i, QVariant());
        }
        const QHash<QString, StoredOrders::Held> held =
            AsyncSQLQuery::run([&orders] { return StoredOrders::read(orders); }).result();
        QCOMPARE(held.size(), orders.size());
        for (int i = 0; i < orders.size(); ++i) {
            const StoredOrders::Held &one = held.value(orders.at(i));
            QCOMPARE(one.content.items.size(), 1);
            QCOMPARE(one.content.items.first().total, i);
            QCOMPARE(one.content.items.first().receipt_uuid, orders.at(i) + QStringLiteral("-r"));
        }
    }

    // The orders a pass's records name are those the joins of each record
    // to its order give (a removed or other-typed receipt, a line of a
    // receipt of an order never stored and a record never stored included).
    void theOrdersOfRecordsAreThoseTheirJoinsGive()
    {
        line(QStringLiteral("i-none"), QString(), 1000, QVariant());
        modifier(QStringLiteral("m-none"), QStringLiteral("i-gone"), QVariant());
        const QHash<QString, QPair<QStringList, QString>> tables{
            {"receipt",
             {{"r-a1", "r-a2", "r-a3", "r-b1", "r-x1", "r-gone"},
              "SELECT DISTINCT r.order_uuid FROM receipt r WHERE r.uuid = ?"}},
            {"receipt_item",
             {{"i-a1", "i-a2", "i-a3", "i-a4", "i-a5", "i-b2", "i-x1", "i-none", "i-gone"},
              "SELECT DISTINCT r.order_uuid FROM receipt_item i JOIN receipt r ON r.uuid = i.receipt_uuid "
              "WHERE i.uuid = ?"}},
            {"receipt_item_recipe_change",
             {{"m-a1", "m-a2", "m-a3", "m-a4", "m-a5", "m-none", "m-gone"},
              "SELECT DISTINCT r.order_uuid FROM receipt_item_recipe_change c "
              "JOIN receipt_item i ON i.uuid = c.receipt_item_uuid JOIN receipt r ON r.uuid = i.receipt_uuid "
              "WHERE c.uuid = ?"}},
        };
        for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
            QSet<QString> expected;
            for (const QString &uuid : it->first) {
                QSqlQuery query = AsyncSQLQuery::execSync(it->second, false, {uuid});
                while (query.next())
                    expected.insert(query.value(0).toString());
            }
            QHash<QString, QSet<QString>> named;
            named.insert(it.key(), QSet<QString>(it->first.cbegin(), it->first.cend()));
            const QStringList orders = AsyncSQLQuery::run([&named] { return OrderMoneySettler::ordersOf(named); }).result();
            QStringList sorted(expected.cbegin(), expected.cend());
            sorted.removeAll(QString());
            sorted.sort();
            QCOMPARE(orders, sorted);
        }
    }
private:
    std::unique_ptr<TestDatabase> m_db;
};

KV_TEST_GUILESS_MAIN(TestStoredOrders)
#include "tst_storedorders.moc"
