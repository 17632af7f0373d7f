/*
 * Crosses a table of amount-changing requests with the states an order can be in and checks that
 * each flow either changes the database or leaves it exactly as it was. Each row builds its own
 * MoneyPoint, adds three lines and two discounts through flows, forces the state with plain SQL,
 * and compares a dump taken before the request with one taken after. The requests name lines by
 * placeholders, because the real uuids exist only once the lines are made; namingLines() swaps
 * them in just before the run.
 */
#include "moneypoint.h"
#include "testcaseregistry.h"

#include <QHash>
#include <QJsonArray>
#include <QTest>

namespace {

// The states an order's money is asked about.
enum class State { Open, OneReceiptPaid, AllPaid, Closed, Removed };

// The reason the one rule gives for each state it refuses.
QString reasonOf(State state)
{
    // Without a default branch, a compiler that checks enum switches can point out a state added
    // later but not handled here.
    switch (state) {
    case State::OneReceiptPaid: return QStringLiteral("Заказ частично оплачен");
    case State::AllPaid: return QStringLiteral("Заказ оплачен");
    case State::Closed: return QStringLiteral("Заказ закрыт");
    case State::Removed: return QStringLiteral("Заказ удален");
    case State::Open: break;
    }
    // An open order has no reason; the test returns before it would compare one.
    return {};
}

// One amount-changing request; "$a" names the line of position 7 (le-1, with
// an item discount), "$b" the line of position 8 (le-2), "$bulk" the line sold
// by weight.
struct Request
{
    // Used only to build the name of the data row.
    const char *name;
    QString flow;
    QJsonObject args;
};

// Each request must really alter something on the open order, since that case demands a different
// dump. The undo requests therefore rely on the discounts set up in everyAmountFlowAsks(); a new
// entry may need set-up there too.
QList<Request> requests()
{
    const QJsonObject modifier{{"qty", 1}, {"price", 30}, {"recipeChangeToId", 3}, {"stepQuantity", 1}};
    return {
        {"add line", "create_receipt_item", {{"id", 7}, {"qty", 1}}},
        {"add reward", "create_receipt_item", {{"id", 7}, {"qty", 1}, {"have_reward", true}, {"discount_id", 5}}},
        {"raise quantity", "up_receipt_item_qty", {{"uuids_array", QJsonArray{"$a"}}, {"qty", 2}}},
        {"lower quantity", "down_receipt_item_qty",
         {{"uuids_array", QJsonArray{"$b"}}, {"qty", 0}, {"reason_uuid", "why"}}},
        {"weight", "change_receipt_item_bulk_qty", {{"uuid", "$bulk"}, {"qty", 0.5}, {"reason_uuid", "why"}}},
        {"recipe", "change_receipt_item_recipe",
         {{"receipt_item_uuid", "$a"}, {"mod_items", QJsonObject{{"modItems", QJsonArray{modifier}}}}}},
        {"free price", "change_free_price_item", {{"uuid", "$a"}, {"uuids_array", QJsonArray{"$a"}}, {"value", 500}}},
        {"free item discount", "change_free_discount_receipt_item",
         {{"type", "percent"}, {"value", 5}, {"uuids_array", QJsonArray{"$b"}}}},
        {"ready item discount", "change_discount_receipt_item", {{"id", 6}, {"uuids_array", QJsonArray{"$b"}}}},
        {"undo item discount", "undo_discount_item", {{"uuids_array", QJsonArray{"$a"}}}},
        {"free receipt discount", "change_free_discount_receipt", {{"type", "sum"}, {"value", 100}}},
        {"ready receipt discount", "change_discount_receipt", {{"id", 6}}},
        {"undo receipt discount", "undo_discount_receipt", {}},
        {"client", "change_parameters_order_flow", {{"client_uuid", "c-1"}}},
    };
}

// Replaces a string only when the whole of it is a known placeholder, so "percent" or "why" passes
// through. Arrays are rebuilt element by element: ["$a"] becomes an array with the uuid of that
// line. Nested objects are returned as they are, so a placeholder inside mod_items would not be
// replaced.
QJsonValue named(const QJsonValue &value, const QHash<QString, QString> &lines)
{
    if (value.isString() && lines.contains(value.toString()))
        return lines.value(value.toString());
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &element : value.toArray())
            out << named(element, lines);
        return out;
    }
    return value;
}

// Works on its own copy of the arguments, so the caller's object keeps its placeholders.
QJsonObject namingLines(QJsonObject args, const QHash<QString, QString> &lines)
{
    for (auto it = args.begin(); it != args.end(); ++it)
        it.value() = named(it.value(), lines);
    return args;
}

} // namespace

// One rule decides whether an order's money may change, and every flow that
// changes an amount asks it inside its transaction: on an open order each
// request is taken; on an order with a paid receipt, a paid, a closed or a
// removed order each is refused with the flow's text and the rule's reason,
// and nothing is written or journalled.
class TestMoneyRule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Fourteen requests in five states give 70 rows, named like "weight, closed". The state
    // travels as an int and is cast back in the test.
    void everyAmountFlowAsks_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<int>("state");
        const QList<QPair<const char *, State>> states{{"open", State::Open},
                                                      {"one receipt paid", State::OneReceiptPaid},
                                                      {"all paid", State::AllPaid},
                                                      {"closed", State::Closed},
                                                      {"removed", State::Removed}};
        for (const Request &request : requests())
            for (const auto &[stateName, state] : states)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(request.name),
                                                                       QLatin1String(stateName))))
                    << request.flow << request.args << int(state);
    }
    void everyAmountFlowAsks()
    {
        QFETCH(QString, flow);
        QFETCH(QJsonObject, args);
        QFETCH(int, state);
        MoneyPoint point;
        QHash<QString, QString> lines;
        QVERIFY(point.run("create_receipt_item", {{"id", 7}, {"qty", 1}}).ok);
        // Read straight after each create, before the next line is added, so that each placeholder
        // gets its own line.
        lines.insert("$a", point.lastLine());
        QVERIFY(point.run("create_receipt_item", {{"id", 8}, {"qty", 1}}).ok);
        lines.insert("$b", point.lastLine());
        QVERIFY(point.run("create_receipt_item", {{"id", 11}, {"qty", 1}}).ok);
        lines.insert("$bulk", point.lastLine());
        // These discounts give the undo requests something to remove. They have to be applied
        // while the order is still open, because the rule would refuse them afterwards.
        QVERIFY(point.run("change_free_discount_receipt_item",
                          {{"type", "percent"}, {"value", 10}, {"uuids_array", QJsonArray{lines.value("$a")}}})
                    .ok);
        QVERIFY(point.run("change_free_discount_receipt", {{"type", "percent"}, {"value", 5}}).ok);
        switch (State(state)) {
        case State::Open: break;
        // Only the receipt of le-1 is paid and the order's own flag stays untouched. Requests on
        // "$b", whose receipt belongs to le-2, must be refused as well: the rule looks at the
        // whole order.
        case State::OneReceiptPaid:
            point.bench().exec("UPDATE receipt SET is_paid = 1 WHERE legal_entity_uuid = 'le-1'");
            break;
        case State::AllPaid:
            point.bench().exec("UPDATE receipt SET is_paid = 1");
            // The backticks are needed because ORDER is an SQL keyword.
            point.bench().exec("UPDATE `order` SET is_paid = 1");
            break;
        case State::Closed: point.bench().exec("UPDATE `order` SET is_closed = 1, closed_at = 5"); break;
        case State::Removed: point.bench().exec("UPDATE `order` SET deleted_at = 5"); break;
        }
        // Taken after the state is forced, so the UPDATE statements above do not count as a
        // difference.
        const auto before = point.dump();
        const FlowBench::Outcome outcome = point.run(flow, namingLines(args, lines));
        const auto after = point.dump();
        // Success here shows that the request itself is valid, so its refusal in the other states
        // comes from the state and not from bad arguments.
        if (State(state) == State::Open) {
            QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
            QVERIFY(after != before);
            return;
        }
        QVERIFY(!outcome.ok);
        // The message is checked by its opening words, while the description must equal the rule's
        // reason exactly.
        QVERIFY2(outcome.message.startsWith(QStringLiteral("Невозможно изменить заказ")), qPrintable(outcome.message));
        QCOMPARE(outcome.description, reasonOf(State(state)));
        QVERIFY2(after == before, qPrintable(MoneyPoint::difference(before, after)));
    }
};

KV_TEST_MAIN(TestMoneyRule)
#include "tst_moneyrule.moc"
