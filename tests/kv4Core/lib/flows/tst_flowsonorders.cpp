// Every flow acts on the order it names, under one money rule: each
// registered flow, with a request made from the keys it declares naming the
// order and its line, is run on a paid, a closed and a removed order, from
// this terminal (the order selected) and from a peer (another order selected
// here). Nothing of those orders (the order row, its receipts, their lines
// and modifiers) changes except through the flows that exist for it, and
// nothing of the order selected here changes on a peer's run.

#include "appcore/appcore.h"
#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "fakelocaltransport.h"
#include "flowrecords.h"
#include "moneypoint.h"
#include "registryrequests.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QTest>

namespace {

// The flows that exist to change a paid, closed or removed order, and what
// each may change: the packing step moves a paid order's status on, the
// kitchen moves the status of its lines, and the administrator's reset
// removes every row of the terminal.
enum class Reach { NamedOrder, EveryOrder };
const QHash<QString, Reach> &changingFlows()
{
    static const QHash<QString, Reach> flows{
        {QStringLiteral("order_status"), Reach::NamedOrder},        // the status of an order, paid ones included
        {QStringLiteral("receipt_item_status"), Reach::NamedOrder}, // the kitchen status of a line
        {QStringLiteral("remove_db"), Reach::EveryOrder},           // every row of this terminal
    };
    return flows;
}

bool mayChange(const QString &flow, const QString &order, const QString &target)
{
    const auto reach = changingFlows().constFind(flow);
    return reach != changingFlows().constEnd() && (order == target || *reach == Reach::EveryOrder);
}

enum class State { Paid, Closed, Removed };

// A point with the open order o-1 and the orders o-paid, o-closed and
// o-removed, each with one line of position 7, in their states; a peer link
// over a fake transport, as after the first synchronisation.
struct OrdersPoint
{
    FakeLocalTransports transports;
    MoneyPoint point;
    QHash<QString, QString> lines;

    OrdersPoint()
    {
        point.bench().core().localSync()->run();
        for (const QString &order : {QStringLiteral("o-paid"), QStringLiteral("o-closed"),
                                     QStringLiteral("o-removed"), QStringLiteral("o-1")}) {
            if (order != QLatin1String("o-1"))
                point.bench().store(FlowRecords::order(order));
            select(order);
            QVERIFY(point.run("create_receipt_item", {{"id", 7}, {"qty", 1}}).ok);
            lines.insert(order, point.lastLine());
        }
        point.bench().exec("UPDATE receipt SET is_paid = 1 WHERE order_uuid = 'o-paid'");
        point.bench().exec("UPDATE `order` SET is_paid = 1 WHERE uuid = 'o-paid'");
        point.bench().exec("UPDATE `order` SET is_closed = 1, closed_at = 5 WHERE uuid = 'o-closed'");
        point.bench().exec("UPDATE `order` SET deleted_at = 5 WHERE uuid = 'o-removed'");
    }

    void select(const QString &order)
    {
        point.bench().env().selectedOrder.set(FlowRecords::order(order));
        FlowBench::settle();
    }

    RegistryRequests::Rows rowsOf(const QString &order)
    {
        return {order, lines.value(order),
                point.scalar("SELECT receipt_uuid FROM receipt_item WHERE uuid = ?", {lines.value(order)}).toString()};
    }

    // The order's amounts and status, its receipts, their lines and
    // modifiers, as text.
    QStringList money(const QString &order)
    {
        QStringList rows;
        const QString receipts = QStringLiteral("SELECT uuid FROM receipt WHERE order_uuid = '%1'").arg(order);
        const QString items = QStringLiteral("SELECT uuid FROM receipt_item WHERE receipt_uuid IN (%1)").arg(receipts);
        // The order's money and status; its receipts, lines and modifiers whole.
        for (const QVariant &row : point.bench().column(
                 "SELECT quote(status) || '|' || quote(is_paid) || '|' || quote(is_closed) || '|' || quote(closed_at) "
                 "|| '|' || quote(deleted_at) || '|' || quote(discount_id) || '|' || quote(discount_base_sum) || '|' "
                 "|| quote(discount_base_percent) || '|' || quote(client_uuid) FROM `order` WHERE uuid = ?",
                 {order}))
            rows << QStringLiteral("order:") + row.toString();
        for (const auto &[table, where] :
             QList<QPair<QString, QString>>{
                                            {"receipt", QStringLiteral("order_uuid = '%1'").arg(order)},
                                            {"receipt_item", QStringLiteral("receipt_uuid IN (%1)").arg(receipts)},
                                            {"receipt_item_recipe_change",
                                             QStringLiteral("receipt_item_uuid IN (%1)").arg(items)}}) {
            QStringList columns;
            for (const QVariant &column : point.bench().column("SELECT name FROM pragma_table_info(?)", {table}))
                columns << QStringLiteral("quote(`%1`)").arg(column.toString());
            for (const QVariant &row : point.bench().column(
                     QStringLiteral("SELECT %1 FROM `%2` WHERE %3 ORDER BY rowid")
                         .arg(columns.join(QStringLiteral(" || '|' || ")), table, where)))
                rows << table + QLatin1Char(':') + row.toString();
        }
        return rows;
    }

    // Another terminal asks for the flow; its answer.
    FlowBench::Outcome ask(const QString &name, const QJsonObject &args)
    {
        const QSharedPointer<QPromise<FlowResult>> promise = QSharedPointer<QPromise<FlowResult>>::create();
        const QFuture<FlowResult> answer = promise->future();
        Q_EMIT transports.last()->runFlow(name, args, promise);
        return FlowBench::await(answer);
    }
};

const QStringList AllOrders{QStringLiteral("o-paid"), QStringLiteral("o-closed"), QStringLiteral("o-removed"),
                            QStringLiteral("o-1")};

} // namespace

class TestFlowsOnOrders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyFlowKeepsPaidClosedAndRemovedOrders_data()
    {
        QTest::addColumn<QString>("flow");
        QStringList flows = FlowFactory::registry().keys();
        flows.sort();
        for (const QString &flow : std::as_const(flows))
            QTest::newRow(qPrintable(flow)) << flow;
    }
    void everyFlowKeepsPaidClosedAndRemovedOrders()
    {
        QFETCH(QString, flow);
        OrdersPoint orders;
        const FlowKeys keys = FlowFactory::registry().value(flow).keys;
        for (const QString &target : {QStringLiteral("o-paid"), QStringLiteral("o-closed"), QStringLiteral("o-removed")}) {
            const QJsonObject args = RegistryRequests::request(keys, orders.rowsOf(target));
            for (const bool fromPeer : {false, true}) {
                orders.select(fromPeer ? QStringLiteral("o-1") : target);
                QHash<QString, QStringList> before;
                for (const QString &order : AllOrders)
                    before.insert(order, orders.money(order));
                const FlowBench::Outcome outcome = fromPeer ? orders.ask(flow, args) : orders.point.run(flow, args);
                const QString run = QStringLiteral("%1 on %2 %3: %4 %5")
                                        .arg(flow, target, fromPeer ? "from a peer" : "here", outcome.message,
                                             outcome.description);
                for (const QString &order : AllOrders) {
                    const QStringList after = orders.money(order);
                    if (after == before.value(order))
                        continue;
                    QVERIFY2(mayChange(flow, order, target), qPrintable(run + " changed " + order));
                }
                // The reset takes the whole terminal: nothing is left to run on.
                if (changingFlows().value(flow, Reach::NamedOrder) == Reach::EveryOrder)
                    return;
            }
        }
    }

    // A line, a discount and a comment asked by a peer land on the order the
    // peer named, never on the order selected here; a peer's run that names
    // no order is refused with nothing written. Here, a run naming an order
    // acts on it whatever is selected.
    void aPeerActsOnTheOrderItNames()
    {
        OrdersPoint orders;
        orders.point.bench().store(FlowRecords::order("o-2"));
        orders.select("o-1");
        const QStringList selected = orders.money("o-1");
        const auto linesOf = [&](const char *order) {
            return orders.point
                .scalar("SELECT COUNT(*) FROM receipt_item ri JOIN receipt r ON r.uuid = ri.receipt_uuid "
                        "WHERE r.order_uuid = ? AND ri.deleted_at IS NULL",
                        {QString::fromLatin1(order)})
                .toInt();
        };
        QVERIFY(orders.ask("create_receipt_item", {{"id", 7}, {"qty", 1}, {"order_uuid", "o-2"}}).ok);
        QCOMPARE(linesOf("o-2"), 1);
        const QString line = orders.point.scalar("SELECT ri.uuid FROM receipt_item ri JOIN receipt r "
                                                 "ON r.uuid = ri.receipt_uuid WHERE r.order_uuid = 'o-2'")
                                 .toString();
        QVERIFY(orders.ask("change_free_discount_receipt", {{"type", "percent"}, {"value", 10}, {"order_uuid", "o-2"}}).ok);
        QCOMPARE(orders.point.scalar("SELECT discount_base_percent FROM receipt WHERE order_uuid = 'o-2'").toInt(), 1000);
        QVERIFY(orders.ask("change_receipt_item_comment",
                           {{"uuids_array", QJsonArray{line}}, {"comment", "peer"}, {"order_uuid", "o-2"}})
                    .ok);
        QCOMPARE(orders.point.scalar("SELECT comment FROM receipt_item WHERE uuid = ?", {line}).toString(), "peer");
        QCOMPARE(orders.money("o-1"), selected);

        const int journal = orders.point.bench().journalCount();
        for (const auto &[flow, args] : QList<QPair<QString, QJsonObject>>{
                 {"create_receipt_item", {{"id", 7}, {"qty", 1}}},
                 {"change_free_discount_receipt", {{"type", "percent"}, {"value", 20}}},
                 {"change_receipt_item_comment", {{"uuids_array", QJsonArray{orders.lines.value("o-1")}}, {"comment", "x"}}},
                 {"change_delivery_order_status_flow", {}},
                 {"change_parameters_order_flow", {{"comment", "x"}}}}) {
            const FlowBench::Outcome unnamed = orders.ask(flow, args);
            QVERIFY2(!unnamed.ok, qPrintable(flow));
            QCOMPARE(unnamed.description, "Заказ не выбран");
        }
        QCOMPARE(orders.money("o-1"), selected);
        QCOMPARE(orders.point.bench().journalCount(), journal);

        QVERIFY(orders.point.run("create_receipt_item", {{"id", 7}, {"qty", 1}, {"order_uuid", "o-2"}}).ok);
        QCOMPARE(linesOf("o-2"), 2);
        QCOMPARE(orders.money("o-1"), selected);
    }
};

KV_TEST_MAIN(TestFlowsOnOrders)
#include "tst_flowsonorders.moc"
