// An order's money is one fact of the point: two terminal programs
// (tests/peerterminal), each on a network of its own so that the test carries
// their change sets, type receipt rules (percent, sum, undo), add and remove
// lines of the back-office emulator's order 5001 (42000 and 2 x 11000), add
// more of a line, set a line's quantity, pin and unpin a client, add a
// reward of the emulator's n-plus-one promotion, set a line's modifiers, type
// an item discount (percent, sum) and take it off, a third of the steps on
// both terminals within one second. The changes travel by every
// path that merges an order's records: change sets applied as a peer's
// (reordered and repeated, older ones again) and the back office's replies
// (each terminal sends its own rows and takes the other's). After quiet, both
// terminals and the back office hold an order whose money adds up, worked out
// here from the catalogue prices and the rules typed: each live line's amount
// (its position's price by its quantity, and its modifier options' prices by
// theirs) is its total, its item discount and its share; its item discount
// is none or one typed on it, or for a reward all but the one minor unit a
// reward costs; the rule is spread over the amounts of the lines other than
// rewards after their own discounts; each receipt's discount is
// its lines' shares; the order's rule is the one typed last and its receipts
// took what that rule gives; a removed line stays removed.

#include "backofficefixture.h"
#include "peernetwork.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPair>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <memory>

// A receipt rule as staff typed it: "percent" (whole percent), "sum" (minor
// units) or "" (taken off), with the version it got on its terminal.
struct TypedRule
{
    QString type;
    int value = 0;
    qint64 at = 0;

    QString text() const { return type.isEmpty() ? QStringLiteral("none") : QStringLiteral("%1 %2").arg(type).arg(value); }
};

namespace {

using Terminal = PeerNetwork::Terminal;

const QString OrderUuid = QStringLiteral("7d1c2b3a-0000-4000-8000-000000005001");
const QString Fries = QStringLiteral("9f3e4d5c-0000-4000-8000-000000007002");
// Two clients both terminals hold; neither carries a discount.
const QStringList Clients{QStringLiteral("c1e2d3f4-0000-4000-8000-00000000c001"),
                          QStringLiteral("c1e2d3f4-0000-4000-8000-00000000c002")};

// The catalogue price of each position the test sells.
qint64 cataloguePrice(int menuId)
{
    switch (menuId) {
    case 1: return 42000;
    case 2: return 11000;
    case 3: return 35000;
    default: return -1;
    }
}

// The n-plus-one promotion the test seeds: for every two units of any
// position, one reward whose price the promotion takes off but for the one
// minor unit a reward costs.
constexpr int Promotion = 5;
constexpr int PromotionEvery = 2;
constexpr qint64 RewardCost = 100;
// A catalogue discount of the whole order the test seeds: a sum.
constexpr int OrderDiscount = 6;
constexpr qint64 OrderDiscountSum = 5000;
// The modifier option the test seeds (an "add" group: priced per unit of the modifier, not of the line).
constexpr int ModifierOption = 3;
constexpr qint64 ModifierPrice = 3000;

qint64 optionPrice(int optionId)
{
    return optionId == ModifierOption ? ModifierPrice : -1;
}

// The emulator's tenant with what the money steps need besides its menu:
// the promotion and the modifier option, which both terminals take in their
// first synchronisation.
EmulatorTenant moneyTenant()
{
    EmulatorTenant tenant = EmulatorTenant::builtIn();
    tenant.upsertRow(QStringLiteral("discount"),
                     {{"id", Promotion}, {"uuid", "d15c0a17-0000-4000-8000-000000000005"}, {"type", "n_plus_one"},
                      {"name", "2 + 1"}, {"percent", 10000}, {"sum", 0}, {"entity", "menu"}, {"entity_io_type", "in"},
                      {"calc_type", "percent"}, {"is_active", 1}, {"is_to_all", 1},
                      {"n_plus_one_quantity", PromotionEvery}, {"created_at", 1700000000},
                      {"updated_at", 1700000000}, {"deleted_at", QJsonValue::Null}},
                     1);
    tenant.upsertRow(QStringLiteral("discount"),
                     {{"id", OrderDiscount}, {"uuid", "d15c0a17-0000-4000-8000-000000000006"}, {"type", "simple"},
                      {"name", "5000 off"}, {"percent", 0}, {"sum", OrderDiscountSum}, {"entity", "receipt"},
                      {"entity_io_type", "in"}, {"calc_type", "sum"}, {"is_active", 1}, {"is_to_all", 1},
                      {"created_at", 1700000000}, {"updated_at", 1700000000}, {"deleted_at", QJsonValue::Null}},
                     1);
    tenant.upsertRow(QStringLiteral("recipe_change"),
                     {{"id", 1}, {"uuid", "5ec1be00-0000-4000-8000-000000000001"}, {"name", "Добавки"},
                      {"type", "add"}, {"is_active", 1}, {"is_multiple", 1}, {"max_steps", 5},
                      {"created_at", 1700000000}, {"updated_at", 1700000000}, {"deleted_at", QJsonValue::Null}},
                     1);
    tenant.upsertRow(QStringLiteral("recipe_change_to"),
                     {{"id", ModifierOption}, {"recipe_change_id", 1}, {"price", ModifierPrice},
                      {"step_quantity", 1}, {"step_max", 5}, {"step_min", 0}, {"is_sub_free", 0}, {"is_active", 1},
                      {"created_at", 1700000000}, {"updated_at", 1700000000}, {"deleted_at", QJsonValue::Null}},
                     1);
    // The seed's order 5001 is paid and its receipt of a type the receipt
    // rules leave alone: here a later version of each, an unpaid order with a
    // full receipt, so that a payment is one the test makes.
    for (const QString &table : {QStringLiteral("order"), QStringLiteral("receipt")}) {
        for (QJsonObject row : tenant.rows(table)) {
            const bool ofOrder = row.value(QLatin1String(table == QLatin1String("order") ? "uuid" : "order_uuid")).toString()
                                 == OrderUuid;
            if (!ofOrder)
                continue;
            row.insert(QStringLiteral("is_paid"), 0);
            row.insert(QStringLiteral("updated_at"), row.value(QLatin1String("updated_at")).toInteger() + 1);
            if (table == QLatin1String("receipt"))
                row.insert(QStringLiteral("type"), QStringLiteral("full"));
            tenant.upsertRow(table, row, 1);
        }
    }
    return tenant;
}

// How a round's changes travel between the terminals.
enum class Path {
    // Each terminal's change set applied on the other, as a peer's.
    Peer,
    // Only through the back office: each terminal sends its rows and takes the other's from the reply.
    Office,
    // One terminal's change set as a peer's, the other's through the back office.
    Mixed,
};

// A number as a terminal (SQLite) or the back office (as sent) holds it; no value is 0.
double number(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().toDouble();
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    return value.toDouble();
}

qint64 whole(const QJsonValue &value)
{
    return qint64(number(value));
}

// `percent` hundredths of a percent of `amount`, half up on the first decimal.
qint64 percentOf(qint64 percent, qint64 amount)
{
    const qint64 tenths = percent * amount / 1000;
    return tenths / 10 + (tenths % 10 >= 5 ? 1 : 0);
}


// One replica's rows of the order.
struct Replica
{
    QString name;
    QJsonObject order;
    QList<QJsonObject> receipts;
    QList<QJsonObject> lines;
    // The lines' modifier rows.
    QList<QJsonObject> modifiers;
};

QList<QJsonObject> dumped(Terminal &terminal, const QString &table)
{
    const QString answer = terminal.command(QStringLiteral("dump ") + table);
    QList<QJsonObject> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(answer.mid(5).toUtf8()).array())
        rows << row.toObject();
    return rows;
}

Replica replicaOf(const QString &name, const std::function<QList<QJsonObject>(const QString &)> &rows)
{
    Replica replica{name, {}, {}, {}, {}};
    for (const QJsonObject &row : rows(QStringLiteral("order")))
        if (row.value(QLatin1String("uuid")).toString() == OrderUuid)
            replica.order = row;
    QSet<QString> receipts;
    for (const QJsonObject &row : rows(QStringLiteral("receipt"))) {
        if (row.value(QLatin1String("order_uuid")).toString() == OrderUuid) {
            replica.receipts << row;
            receipts.insert(row.value(QLatin1String("uuid")).toString());
        }
    }
    QSet<QString> lines;
    for (const QJsonObject &row : rows(QStringLiteral("receipt_item"))) {
        if (receipts.contains(row.value(QLatin1String("receipt_uuid")).toString())) {
            replica.lines << row;
            lines.insert(row.value(QLatin1String("uuid")).toString());
        }
    }
    for (const QJsonObject &row : rows(QStringLiteral("receipt_item_recipe_change")))
        if (lines.contains(row.value(QLatin1String("receipt_item_uuid")).toString()))
            replica.modifiers << row;
    return replica;
}

bool isLive(const QJsonObject &row)
{
    return whole(row.value(QLatin1String("deleted_at"))) == 0;
}

// What each live line of the replica comes to before any discount, from the
// catalogue: its position's price times its quantity, and the price of each
// live modifier option times the modifier's quantity.
QHash<QString, qint64> lineAmounts(const Replica &replica)
{
    QHash<QString, qint64> modifiers;
    for (const QJsonObject &row : replica.modifiers) {
        if (isLive(row) && whole(row.value(QLatin1String("is_removed"))) == 0)
            modifiers[row.value(QLatin1String("receipt_item_uuid")).toString()] +=
                qint64(double(optionPrice(int(whole(row.value(QLatin1String("recipe_change_to_id"))))))
                       * number(row.value(QLatin1String("quantity"))));
    }
    QHash<QString, qint64> amounts;
    for (const QJsonObject &line : replica.lines) {
        const QString uuid = line.value(QLatin1String("uuid")).toString();
        amounts.insert(uuid, qint64(double(cataloguePrice(int(whole(line.value(QLatin1String("menu_id"))))))
                                    * number(line.value(QLatin1String("quantity"))))
                                 + modifiers.value(uuid));
    }
    return amounts;
}

// Whether the line is a reward of the promotion: it keeps its one unit,
// whatever receipt rule stands.
bool isReward(const QJsonObject &line)
{
    return whole(line.value(QLatin1String("discount_id"))) == Promotion;
}

// What is wrong with a live line's own discount, given whether an item
// discount was typed on a line of its position; empty when nothing is. A
// reward of the promotion costs RewardCost; a line of a position no item
// discount was typed on carries none; else at most its amount (an item
// discount typed on one line is the position's, which every line of it
// takes as its lines are priced again, and keeps the amount it was taken of
// when a modifier changes).
QString itemDiscountFault(const QJsonObject &line, qint64 amount, qint64 itemDiscount, bool typed)
{
    if (isReward(line)) {
        if (itemDiscount != amount - RewardCost)
            return QStringLiteral("reward of amount %1 has an item discount of %2").arg(amount).arg(itemDiscount);
        return {};
    }
    if (!typed && itemDiscount != 0)
        return QStringLiteral("amount %1, an item discount of %2 where none was typed").arg(amount).arg(itemDiscount);
    if (itemDiscount < 0 || itemDiscount > amount)
        return QStringLiteral("amount %1, an item discount of %2").arg(amount).arg(itemDiscount);
    return {};
}

// What is wrong with the replica's money, given the rules that may be the
// last typed (those of the latest version) and the lines removed; empty when
// nothing is.
QString fault(const Replica &replica, const QList<TypedRule> &last, const QSet<QString> &removed,
              const QSet<QString> &itemTyped)
{
    const auto fail = [&replica](const QString &what) { return replica.name + QLatin1String(": ") + what; };
    if (replica.order.isEmpty())
        return fail(QStringLiteral("no order"));
    QHash<QString, qint64> receiptShares;
    QSet<QString> liveReceipts;
    for (const QJsonObject &receipt : replica.receipts)
        if (isLive(receipt))
            liveReceipts.insert(receipt.value(QLatin1String("uuid")).toString());
    const QHash<QString, qint64> lineAmount = lineAmounts(replica);
    QSet<qint64> discountedPositions;
    for (const QJsonObject &line : replica.lines)
        if (itemTyped.contains(line.value(QLatin1String("uuid")).toString()))
            discountedPositions.insert(whole(line.value(QLatin1String("menu_id"))));
    qint64 amounts = 0;
    qint64 shares = 0;
    for (const QJsonObject &line : replica.lines) {
        const QString uuid = line.value(QLatin1String("uuid")).toString();
        if (!isLive(line))
            continue;
        if (removed.contains(uuid))
            return fail(QStringLiteral("removed line %1 is live").arg(uuid));
        const QString receipt = line.value(QLatin1String("receipt_uuid")).toString();
        if (!liveReceipts.contains(receipt))
            return fail(QStringLiteral("live line %1 in a removed receipt").arg(uuid));
        const qint64 amount = lineAmount.value(uuid);
        const qint64 total = whole(line.value(QLatin1String("total")));
        const qint64 itemDiscount = whole(line.value(QLatin1String("discount_amount")));
        const qint64 share = whole(line.value(QLatin1String("discount_receipt")));
        if (amount != total + itemDiscount + share)
            return fail(QStringLiteral("line %1: amount %2, total %3 + item discount %4 + share %5")
                            .arg(uuid).arg(amount).arg(total).arg(itemDiscount).arg(share));
        const QString wrong = itemDiscountFault(line, amount, itemDiscount,
                                                 discountedPositions.contains(whole(line.value(QLatin1String("menu_id")))));
        if (!wrong.isEmpty())
            return fail(QStringLiteral("line %1: %2").arg(uuid, wrong));
        if (isReward(line) && share != 0)
            return fail(QStringLiteral("reward %1 has a share of %2").arg(uuid).arg(share));
        receiptShares[receipt] += share;
        // The receipt rule is spread over what the lines other than rewards come to after their own discounts.
        if (!isReward(line))
            amounts += amount - itemDiscount;
        shares += share;
    }
    qint64 taken = 0;
    for (const QJsonObject &receipt : replica.receipts) {
        const QString uuid = receipt.value(QLatin1String("uuid")).toString();
        const qint64 discount = whole(receipt.value(QLatin1String("discount_amount")));
        if (discount != (isLive(receipt) ? receiptShares.value(uuid) : 0))
            return fail(QStringLiteral("receipt %1 discount %2, its lines' shares %3")
                            .arg(uuid).arg(discount).arg(receiptShares.value(uuid)));
        if (isLive(receipt))
            taken += discount;
    }
    const qint64 percent = whole(replica.order.value(QLatin1String("discount_base_percent")));
    const qint64 typed = whole(replica.order.value(QLatin1String("discount_typed_sum")));
    const qint64 base = whole(replica.order.value(QLatin1String("discount_base_sum")));
    QStringList tried;
    for (const TypedRule &rule : last) {
        tried << rule.text();
        if (rule.type == QLatin1String("percent")) {
            if (percent == rule.value * 100 && typed == 0 && base == 0 && shares == percentOf(rule.value * 100, amounts))
                return {};
        } else if (rule.type == QLatin1String("sum")) {
            if (percent == 0 && typed == rule.value && base == taken && shares == std::min<qint64>(rule.value, amounts))
                return {};
        } else if (percent == 0 && typed == 0 && base == 0 && shares == 0) {
            return {};
        }
    }
    return fail(QStringLiteral("order percent %1 typed %2 base %3, receipts took %4 of %5; rule typed last: %6")
                    .arg(percent).arg(typed).arg(base).arg(taken).arg(amounts).arg(tried.join(QLatin1String(" or "))));
}

// What is wrong with the replica after a payment (`settled`: "paid",
// "receipt paid" or "closed") of the receipts `paid`: the order paid or
// closed, each of those receipts paid; empty when nothing is.
QString settledFault(const Replica &replica, const QString &settled, const QStringList &paid)
{
    const auto fail = [&replica](const QString &what) { return replica.name + QLatin1String(": ") + what; };
    if (settled == QLatin1String("paid") && whole(replica.order.value(QLatin1String("is_paid"))) != 1)
        return fail(QStringLiteral("the order is no longer paid"));
    if (settled == QLatin1String("closed") && whole(replica.order.value(QLatin1String("is_closed"))) != 1)
        return fail(QStringLiteral("the order is no longer closed"));
    for (const QJsonObject &receipt : replica.receipts)
        if (paid.contains(receipt.value(QLatin1String("uuid")).toString()) && whole(receipt.value(QLatin1String("is_paid"))) != 1)
            return fail(QStringLiteral("receipt %1 is no longer paid").arg(receipt.value(QLatin1String("uuid")).toString()));
    return {};
}

// The sum of `field` over the replica's live lines.
qint64 liveSum(const Replica &replica, const char *field)
{
    qint64 sum = 0;
    for (const QJsonObject &line : replica.lines)
        if (isLive(line))
            sum += whole(line.value(QLatin1String(field)));
    return sum;
}

// What the replica's live lines come to: the bill.
qint64 billOf(const Replica &replica)
{
    return liveSum(replica, "total");
}

// The first money field of a live line, modifier or receipt of the replica below zero, or empty.
QString belowZero(const Replica &replica)
{
    const QList<QPair<const QList<QJsonObject> *, QStringList>> kinds{
        {&replica.lines, {"total", "discount_amount", "discount_receipt", "price"}},
        {&replica.modifiers, {"total", "discount_amount", "discount_receipt_amount", "price"}},
        {&replica.receipts, {"discount_amount"}}};
    for (const auto &[rows, fields] : kinds) {
        for (const QJsonObject &row : *rows) {
            if (!isLive(row))
                continue;
            for (const QString &field : fields)
                if (whole(row.value(field)) < 0)
                    return QStringLiteral("%1: %2 %3 is %4")
                        .arg(replica.name, row.value(QLatin1String("uuid")).toString(), field)
                        .arg(whole(row.value(field)));
        }
    }
    return {};
}

// The money fields of the live records among `rows`, in the order of their uuids.
QStringList liveMoney(QList<QJsonObject> rows, std::initializer_list<const char *> fields)
{
    std::sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QLatin1String("uuid")).toString() < b.value(QLatin1String("uuid")).toString();
    });
    QStringList parts;
    for (const QJsonObject &row : std::as_const(rows)) {
        if (!isLive(row))
            continue;
        QStringList values;
        for (const char *field : fields)
            values << QString::number(whole(row.value(QLatin1String(field))));
        parts << row.value(QLatin1String("uuid")).toString().right(4) + QLatin1Char('=') + values.join(QLatin1Char('/'));
    }
    return parts;
}

// The money of a replica as one text: the order's rule fields, every live
// line's total, item discount and share, and every live modifier's total
// and share, so that replicas can be compared.
QString moneyText(const Replica &replica)
{
    QStringList parts;
    for (const char *field : {"discount_base_percent", "discount_typed_sum", "discount_base_sum", "discount_id"})
        parts << QString::number(whole(replica.order.value(QLatin1String(field))));
    parts << liveMoney(replica.lines, {"total", "discount_amount", "discount_receipt"});
    parts << liveMoney(replica.modifiers, {"total", "discount_receipt_amount"});
    return parts.join(QLatin1Char(' '));
}

// The named fields of a record as text: a uuid by its last four characters, a number as held.
QString fieldsText(const QString &kind, const QJsonObject &row, std::initializer_list<const char *> names)
{
    QStringList parts{kind};
    for (const char *name : names) {
        const QJsonValue value = row.value(QLatin1String(name));
        const bool uuid = value.isString() && value.toString().contains(QLatin1Char('-'));
        parts << QLatin1String(name) + QLatin1Char('=')
                     + (uuid ? value.toString().right(4) : QString::number(number(value), 'g', 12));
    }
    return parts.join(QLatin1Char(' '));
}

// Every record of a replica's order, for a failure's account.
QString recordsText(const Replica &replica)
{
    QStringList parts;
    for (const QJsonObject &receipt : replica.receipts)
        parts << fieldsText(QStringLiteral("receipt"), receipt, {"uuid", "deleted_at", "discount_amount", "updated_at"});
    for (const QJsonObject &line : replica.lines)
        parts << fieldsText(QStringLiteral("line"), line,
                            {"uuid", "receipt_uuid", "menu_id", "quantity", "deleted_at", "total", "discount_receipt",
                             "updated_at", "discount_id", "discount_amount", "is_recipe_change"});
    for (const QJsonObject &modifier : replica.modifiers)
        parts << fieldsText(QStringLiteral("modifier"), modifier,
                            {"uuid", "receipt_item_uuid", "quantity", "deleted_at", "total", "discount_amount",
                             "discount_receipt_amount", "updated_at"});
    return parts.join(QLatin1String("; "));
}

QString flow(const QString &name, const QJsonObject &args)
{
    return QStringLiteral("flow %1 %2").arg(name, QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)));
}

// The start of a second, so that the steps that follow share it.
bool startOfASecond()
{
    return PeerNetwork::waitUntil([] { return QDateTime::currentMSecsSinceEpoch() % 1000 < 300; }, 3000);
}

bool nextSecond()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return PeerNetwork::waitUntil([now] { return QDateTime::currentSecsSinceEpoch() > now; }, 3000);
}

} // namespace

class TestOrderMoneySettler : public QObject
{
    Q_OBJECT
private:
    // The random rounds in all, and the sequences they are run as.
    static constexpr int MoneyRounds = 1000;
    static constexpr int MoneyParts = 4;

    // A step pressed on a terminal whose answer is read later.
    struct Pressed
    {
        Terminal *terminal = nullptr;
        TypedRule rule;
        bool isRule = false;
        QString removedLine;
        // The kind of step, as the tally names it.
        QString kind;
        // The line an item discount was typed on.
        QString discountedLine;
        // The answers the step gives (a payment writes two records).
        int answers = 1;
    };

    std::unique_ptr<BackOfficeFixture> m_office;
    std::unique_ptr<PeerNetwork> m_n1;
    std::unique_ptr<PeerNetwork> m_n2;
    Terminal *m_t1 = nullptr;
    Terminal *m_t2 = nullptr;
    // Every rule typed, with its version; the seed's order has none.
    QList<TypedRule> m_rules;
    QSet<QString> m_removed;
    // The lines an item discount was typed on.
    QSet<QString> m_itemTyped;
    // Every change set, to deliver again.
    QStringList m_sent;
    // The steps taken and refused, by kind.
    QMap<QString, QPair<int, int>> m_tally;

    Pressed pressRule(Terminal &terminal, const QString &type, int value)
    {
        if (type.isEmpty())
            terminal.send(flow(QStringLiteral("undo_discount_receipt"), {}));
        else
            terminal.send(flow(QStringLiteral("change_free_discount_receipt"), {{"type", type}, {"value", value}}));
        return {&terminal, {type, value, 0}, true, {}};
    }

    Pressed pressLine(Terminal &terminal, int menuId)
    {
        terminal.send(flow(QStringLiteral("create_receipt_item"), {{"id", menuId}, {"qty", 1}}));
        return {&terminal, {}, false, {}};
    }

    // The live lines of the order as this terminal holds them.
    QStringList liveLines(Terminal &terminal)
    {
        const QString answer = terminal.command(
            QStringLiteral("sql SELECT group_concat(i.uuid) FROM receipt_item i JOIN receipt r ON r.uuid = i.receipt_uuid "
                           "WHERE r.order_uuid = '%1' AND i.deleted_at IS NULL AND r.deleted_at IS NULL")
                .arg(OrderUuid));
        return answer.mid(6).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }

    // The live lines of the order that carry a discount of their own, as this terminal holds them.
    QStringList discountedLines(Terminal &terminal)
    {
        const QString answer = terminal.command(
            QStringLiteral("sql SELECT group_concat(i.uuid) FROM receipt_item i JOIN receipt r ON r.uuid = i.receipt_uuid "
                           "WHERE r.order_uuid = '%1' AND i.deleted_at IS NULL AND r.deleted_at IS NULL "
                           "AND i.discount_amount > 0")
                .arg(OrderUuid));
        return answer.mid(6).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }

    Pressed pressRemoval(Terminal &terminal, const QString &line)
    {
        terminal.send(flow(QStringLiteral("down_receipt_item_qty"), {{"uuids_array", QJsonArray{line}}, {"qty", 0}}));
        return {&terminal, {}, false, line};
    }

    // One more of the line's position beside it.
    Pressed pressMore(Terminal &terminal, const QString &line)
    {
        terminal.send(flow(QStringLiteral("up_receipt_item_qty"), {{"uuids_array", QJsonArray{line}}, {"qty", 2}}));
        return {&terminal, {}, false, {}};
    }

    // The line's quantity set: the line is written off and one of that quantity takes its place.
    Pressed pressQuantity(Terminal &terminal, const QString &line, int quantity)
    {
        terminal.send(flow(QStringLiteral("change_receipt_item_bulk_qty"), {{"uuid", line}, {"qty", quantity}}));
        return {&terminal, {}, false, line};
    }

    // A client pinned to the order, or (empty) the pinned one taken off.
    Pressed pressClient(Terminal &terminal, const QString &client)
    {
        QJsonObject args{{"order_uuid", OrderUuid}};
        if (client.isEmpty())
            args.insert(QStringLiteral("un_pin_client"), true);
        else
            args.insert(QStringLiteral("client_uuid"), client);
        terminal.send(flow(QStringLiteral("change_parameters_order_flow"), args));
        return {&terminal, {}, false, {}};
    }

    // A reward of the promotion: a line of the position whose price the promotion takes off.
    Pressed pressReward(Terminal &terminal, int menuId)
    {
        terminal.send(flow(QStringLiteral("create_receipt_item"),
                           {{"id", menuId}, {"qty", 1}, {"have_reward", true}, {"discount_id", Promotion}}));
        return {&terminal, {}, false, {}};
    }

    // The line's modifiers set to `quantity` of the option (none for 0).
    Pressed pressModifier(Terminal &terminal, const QString &line, int quantity)
    {
        QJsonArray items;
        if (quantity > 0)
            items.append(QJsonObject{{"qty", quantity}, {"recipeChangeToId", ModifierOption}, {"price", ModifierPrice},
                                     {"stepQuantity", 1}});
        terminal.send(flow(QStringLiteral("change_receipt_item_recipe"),
                           {{"receipt_item_uuid", line}, {"mod_items", QJsonObject{{"modItems", items}}}}));
        return {&terminal, {}, false, {}};
    }

    // An item discount typed on the line, by percent or by sum.
    Pressed pressItemDiscount(Terminal &terminal, const QString &line, const QString &type, int value)
    {
        terminal.send(flow(QStringLiteral("change_free_discount_receipt_item"),
                           {{"type", type}, {"value", value}, {"uuids_array", QJsonArray{line}}}));
        Pressed step{&terminal, {}, false, {}};
        step.discountedLine = line;
        return step;
    }

    // The line's own discount taken off.
    Pressed pressItemUndo(Terminal &terminal, const QString &line)
    {
        terminal.send(flow(QStringLiteral("undo_discount_item"), {{"uuids_array", QJsonArray{line}}}));
        return {&terminal, {}, false, {}};
    }

    // The order's live receipts as this terminal holds them.
    QStringList liveReceipts(Terminal &terminal)
    {
        const QString answer = terminal.command(
            QStringLiteral("sql SELECT group_concat(uuid) FROM receipt WHERE order_uuid = '%1' AND deleted_at IS NULL")
                .arg(OrderUuid));
        return answer.mid(6).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }

    // What the payment on a terminal writes: `settled` "paid" (the order and
    // its receipts paid), "receipt paid" (its receipts paid, the order still
    // owed) or "closed" (the order closed), each a change of that terminal.
    Pressed pressSettled(Terminal &terminal, const QString &settled)
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        Pressed step{&terminal, {}, false, {}};
        step.answers = 0;
        if (settled != QLatin1String("closed")) {
            for (const QString &receipt : liveReceipts(terminal)) {
                terminal.send(QStringLiteral("edit receipt ")
                              + QString::fromUtf8(QJsonDocument(QJsonObject{{"uuid", receipt}, {"is_paid", true}, {"closed_at", now}})
                                                      .toJson(QJsonDocument::Compact)));
                ++step.answers;
            }
        }
        if (settled != QLatin1String("receipt paid")) {
            QJsonObject order{{"uuid", OrderUuid}, {"closed_at", now}};
            order.insert(settled == QLatin1String("closed") ? QStringLiteral("is_closed") : QStringLiteral("is_paid"), true);
            terminal.send(QStringLiteral("edit order ") + QString::fromUtf8(QJsonDocument(order).toJson(QJsonDocument::Compact)));
            ++step.answers;
        }
        step.kind = settled;
        return step;
    }

    // A step of `kind` on `at`, as the table of a case names it.
    Pressed pressNamed(Terminal &at, const QString &kind)
    {
        const QString burger = QStringLiteral("9f3e4d5c-0000-4000-8000-000000007001");
        if (kind == QLatin1String("percent"))
            return pressRule(at, kind, 10);
        if (kind == QLatin1String("sum"))
            return pressRule(at, kind, 5000);
        if (kind == QLatin1String("line"))
            return pressLine(at, 2);
        if (kind == QLatin1String("quantity"))
            return pressQuantity(at, Fries, 3);
        if (kind == QLatin1String("modifier"))
            return pressModifier(at, burger, 1);
        if (kind == QLatin1String("removal"))
            return pressRemoval(at, Fries);
        return pressItemDiscount(at, burger, QStringLiteral("percent"), 10);
    }

    // One step of a random kind on `at`.
    Pressed pressAny(QRandomGenerator &random, Terminal &at)
    {
        static const QList<int> percents{5, 10, 15};
        static const QList<int> sums{500, 5000, 20000, 500000};
        static const QList<int> itemSums{500, 3000};
        const QStringList lines = liveLines(at);
        const auto anyLine = [&] { return lines.at(random.bounded(int(lines.size()))); };
        int kind = int(random.bounded(12));
        // Between two and seven lines: removals and additions keep the order in that range.
        if ((kind == 4 || kind == 6) && lines.size() < 2)
            kind = 3;
        if ((kind == 3 || kind == 5 || kind == 8) && lines.size() > 6)
            kind = 4;
        // A step on a line needs one.
        if (kind >= 9 && lines.isEmpty())
            kind = 3;
        static const char *const kinds[] = {"percent", "sum",    "undo",     "line",          "removal",  "more",
                                            "quantity", "client", "reward", "modifiers", "item discount", "item undo"};
        Pressed step;
        switch (kind) {
        case 0: step = pressRule(at, QStringLiteral("percent"), percents.at(random.bounded(int(percents.size())))); break;
        case 1: step = pressRule(at, QStringLiteral("sum"), sums.at(random.bounded(int(sums.size())))); break;
        case 2: step = pressRule(at, QString(), 0); break;
        case 3: step = pressLine(at, 1 + int(random.bounded(3))); break;
        case 4: step = pressRemoval(at, anyLine()); break;
        case 5: step = pressMore(at, anyLine()); break;
        case 6: step = pressQuantity(at, anyLine(), 2 + int(random.bounded(2))); break;
        case 7: step = pressClient(at, random.bounded(3) == 0 ? QString() : Clients.at(random.bounded(2))); break;
        case 8: step = pressReward(at, 1 + int(random.bounded(3))); break;
        case 9: step = pressModifier(at, anyLine(), int(random.bounded(3))); break;
        case 10:
            step = random.bounded(2) == 0
                       ? pressItemDiscount(at, anyLine(), QStringLiteral("percent"), percents.at(random.bounded(int(percents.size()))))
                       : pressItemDiscount(at, anyLine(), QStringLiteral("sum"), itemSums.at(random.bounded(int(itemSums.size()))));
            break;
        default: {
            // A line with a discount of its own when there is one, else any (refused).
            const QStringList discounted = discountedLines(at);
            step = pressItemUndo(at, discounted.isEmpty() ? anyLine() : discounted.at(random.bounded(int(discounted.size()))));
            break;
        }
        }
        step.kind = QLatin1String(kinds[kind]);
        return step;
    }

    // Reads the answer of a pressed step; a rule that was typed is noted with
    // its version, a line that was removed as removed.
    void finish(const Pressed &step)
    {
        QString answer = step.terminal->answer();
        for (int more = 1; more < step.answers; ++more) {
            const QString next = step.terminal->answer();
            if (answer == QLatin1String("ok"))
                answer = next;
        }
        QPair<int, int> &tally = m_tally[step.kind];
        if (answer != QLatin1String("ok")) {
            ++tally.second;
            return; // refused (an undo with no rule to take off): nothing typed
        }
        ++tally.first;
        if (step.isRule) {
            TypedRule rule = step.rule;
            rule.at = step.terminal
                          ->command(QStringLiteral("sql SELECT discount_rule_at FROM `order` WHERE uuid = '%1'").arg(OrderUuid))
                          .mid(6)
                          .toLongLong();
            m_rules << rule;
        }
        if (!step.removedLine.isEmpty())
            m_removed.insert(step.removedLine);
        if (!step.discountedLine.isEmpty())
            m_itemTyped.insert(step.discountedLine);
    }

    QString changesOf(Terminal &terminal)
    {
        const QString set = terminal.command(QStringLiteral("changes")).mid(8);
        if (set != QLatin1String("{}"))
            m_sent << set;
        return set;
    }

    // Each terminal's change set reaches the other, repeated, with its own
    // and (when `older`) an older one again, in random order. False when
    // neither had anything to send.
    bool exchange(QRandomGenerator &random, bool older)
    {
        const QString made[2] = {changesOf(*m_t1), changesOf(*m_t2)};
        if (made[0] == QLatin1String("{}") && made[1] == QLatin1String("{}"))
            return false;
        Terminal *terminals[2] = {m_t1, m_t2};
        int counts[2] = {0, 0};
        for (int to = 0; to < 2; ++to) {
            QStringList deliveries{made[1 - to]};
            if (random.bounded(2) == 0)
                deliveries << made[1 - to];
            if (random.bounded(4) == 0)
                deliveries << made[to];
            if (older && !m_sent.isEmpty() && random.bounded(3) == 0)
                deliveries << m_sent.at(random.bounded(int(m_sent.size())));
            deliveries.removeAll(QStringLiteral("{}"));
            std::shuffle(deliveries.begin(), deliveries.end(), random);
            for (const QString &set : std::as_const(deliveries))
                terminals[to]->send(QStringLiteral("apply ") + set);
            counts[to] = int(deliveries.size());
        }
        for (int to = 0; to < 2; ++to) {
            for (int d = 0; d < counts[to]; ++d) {
                const QString answer = terminals[to]->answer();
                if (answer != QLatin1String("ok"))
                    qWarning("%s: %s", qPrintable(terminals[to]->id), qPrintable(answer));
            }
        }
        return true;
    }

    // One back-office exchange of `terminal`: it sends its rows and takes what changed.
    bool backSync(Terminal &terminal)
    {
        return terminal.command(QStringLiteral("backsync")) == QLatin1String("ok");
    }

    // The round's changes travel by `path`; in the back office's part each
    // terminal exchanges once, in random order, and a third of the time one of them again.
    void deliver(QRandomGenerator &random, Path path)
    {
        if (path == Path::Peer) {
            exchange(random, true);
            return;
        }
        Terminal *first = random.bounded(2) == 0 ? m_t1 : m_t2;
        Terminal *second = first == m_t1 ? m_t2 : m_t1;
        if (path == Path::Mixed) {
            // The first's change set reaches the second as a peer's; the
            // second's goes through the back office, which the first asks.
            const QString set = changesOf(*first);
            changesOf(*second);
            if (set != QLatin1String("{}")) {
                for (int times = 1 + int(random.bounded(2)); times > 0; --times)
                    QCOMPARE(second->command(QStringLiteral("apply ") + set), QStringLiteral("ok"));
            }
            QVERIFY(backSync(*second));
            QVERIFY(backSync(*first));
            return;
        }
        changesOf(*first);
        changesOf(*second);
        QVERIFY(backSync(*first));
        QVERIFY(backSync(*second));
        // Now and then one of them once more, with the other's rows in the reply.
        if (random.bounded(3) == 0)
            QVERIFY(backSync(random.bounded(2) == 0 ? *first : *second));
    }

    // Only through the back office: both terminals exchange in turn until
    // neither holds anything unsent over two turns.
    bool quietenByOffice()
    {
        int calm = 0;
        for (int turn = 0; turn < 40 && calm < 2; ++turn) {
            for (Terminal *terminal : {m_t1, m_t2}) {
                changesOf(*terminal);
                if (!backSync(*terminal))
                    return false;
            }
            const bool none = m_t1->command(QStringLiteral("unsent")) == QLatin1String("unsent 0")
                              && m_t2->command(QStringLiteral("unsent")) == QLatin1String("unsent 0");
            calm = none ? calm + 1 : 0;
        }
        return calm >= 2;
    }

    // Exchanges change sets until neither terminal has anything more to send
    // (or a few times over: a record one of them took only from the back
    // office keeps their settles apart until the other has it too), then
    // lets each send all it holds to the back office and take the other's;
    // again while either wrote anything. Both transports run side by side,
    // as on a point. Empty when quiet, else what did not come to rest.
    QString quietenWhy(QRandomGenerator &random)
    {
        for (int again = 0; again < 10; ++again) {
            int rounds = 0;
            bool crossing = false;
            while (!crossing && exchange(random, false))
                crossing = ++rounds > 6;
            bool wrote = crossing;
            for (Terminal *terminal : {m_t1, m_t2, m_t1}) {
                for (int pass = 0; terminal->command(QStringLiteral("unsent")) != QLatin1String("unsent 0"); ++pass) {
                    wrote = true;
                    if (pass > 200)
                        return terminal->id + QStringLiteral(": rows unsent after 200 exchanges");
                    if (!backSync(*terminal))
                        return terminal->id + QStringLiteral(": an exchange failed");
                }
                if (!backSync(*terminal))
                    return terminal->id + QStringLiteral(": an exchange failed");
            }
            for (Terminal *terminal : {m_t1, m_t2})
                wrote = wrote || terminal->command(QStringLiteral("unsent")) != QLatin1String("unsent 0");
            if (!wrote && changesOf(*m_t1) == QLatin1String("{}") && changesOf(*m_t2) == QLatin1String("{}"))
                return {};
        }
        return QStringLiteral("still writing after 10 rounds of both transports; the last change sets: ")
               + m_sent.mid(m_sent.size() - 2).join(QLatin1String("\n")) + QStringLiteral("\n") + versionsApart();
    }

    // The lines whose versions the terminals hold apart, with each one's journal rows of them.
    QString versionsApart()
    {
        const QList<Replica> all = replicas();
        QHash<QString, QJsonObject> atT2;
        for (const QJsonObject &line : all.at(1).lines)
            atT2.insert(line.value(QLatin1String("uuid")).toString(), line);
        QStringList apart;
        for (const QJsonObject &line : all.at(0).lines) {
            const QString uuid = line.value(QLatin1String("uuid")).toString();
            const QJsonObject other = atT2.value(uuid);
            if (whole(other.value(QLatin1String("updated_at"))) == whole(line.value(QLatin1String("updated_at"))))
                continue;
            QString text = QStringLiteral("line %1: T1 at %2 del %3, T2 at %4 del %5")
                               .arg(uuid)
                               .arg(whole(line.value(QLatin1String("updated_at"))))
                               .arg(whole(line.value(QLatin1String("deleted_at"))))
                               .arg(whole(other.value(QLatin1String("updated_at"))))
                               .arg(whole(other.value(QLatin1String("deleted_at"))));
            for (Terminal *terminal : {m_t1, m_t2}) {
                text += QStringLiteral("; %1 journal %2").arg(terminal->id, terminal->command(QStringLiteral(
                    "sql SELECT group_concat(is_sync || ':' || updated_at || ':' || IFNULL(record_updated_at, '-'), ' ') "
                    "FROM sync WHERE entity_uuid = '%1'").arg(uuid)));
                text += QStringLiteral(" marks %1").arg(terminal->command(
                    QStringLiteral("sql SELECT group_concat(name || ':' || removed_at, ' ') FROM removed_record WHERE uuid = '%1'").arg(uuid)));
            }
            for (const QJsonObject &row : m_office->emulator().tenant().rows(QStringLiteral("receipt_item")))
                if (row.value(QLatin1String("uuid")).toString() == uuid)
                    text += QStringLiteral("; office at %1 del %2").arg(whole(row.value(QLatin1String("updated_at")))).arg(whole(row.value(QLatin1String("deleted_at"))));
            apart << text;
        }
        return apart.join(QLatin1Char('\n'));
    }

    bool quieten(QRandomGenerator &random)
    {
        const QString why = quietenWhy(random);
        if (!why.isEmpty())
            qWarning("no quiet: %s", qPrintable(why));
        return why.isEmpty();
    }

    // The rules of the latest version.
    QList<TypedRule> lastRules() const
    {
        qint64 latest = 0;
        for (const TypedRule &rule : m_rules)
            latest = std::max(latest, rule.at);
        QList<TypedRule> last;
        for (const TypedRule &rule : m_rules)
            if (rule.at == latest)
                last << rule;
        return last;
    }

    QList<Replica> replicas()
    {
        const auto office = [this](const QString &table) { return m_office->emulator().tenant().rows(table); };
        return {replicaOf(QStringLiteral("T1"), [this](const QString &table) { return dumped(*m_t1, table); }),
                replicaOf(QStringLiteral("T2"), [this](const QString &table) { return dumped(*m_t2, table); }),
                replicaOf(QStringLiteral("back office"), office)};
    }

    // Every replica's money adds up to the rule typed last, and all three hold the same money.
    QString checkAll()
    {
        const QList<Replica> all = replicas();
        for (const Replica &replica : all) {
            const QString problem = fault(replica, lastRules(), m_removed, m_itemTyped);
            if (!problem.isEmpty())
                return problem + QStringLiteral("\n") + recordsText(replica);
        }
        for (const Replica &replica : all.mid(1)) {
            if (moneyText(replica) != moneyText(all.first()))
                return QStringLiteral("%1 holds %2, T1 %3").arg(replica.name, moneyText(replica), moneyText(all.first()));
        }
        return {};
    }

    qint64 sharesOf(const Replica &replica) { return liveSum(replica, "discount_receipt"); }

    // After quiet, every replica's money adds up and holds the line with that total and share.
    void verifyLine(const QString &uuid, qint64 total, qint64 share)
    {
        const QString problem = checkAll();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        for (const Replica &replica : replicas()) {
            for (const QJsonObject &line : replica.lines) {
                if (line.value(QLatin1String("uuid")).toString() != uuid)
                    continue;
                QCOMPARE(whole(line.value(QLatin1String("total"))), total);
                QCOMPARE(whole(line.value(QLatin1String("discount_receipt"))), share);
            }
        }
    }

    // The replicas hold the same money, nothing below zero and no line
    // apart from its amount; the one line not in `seeded` carries
    // `addedShare` (any when negative) and `addedItemDiscount`, and the live
    // lines `shares` in all. Amounts from the catalogue prices.
    void verifyPricedOnce(const QList<Replica> &all, const QStringList &seeded, qint64 addedShare,
                          qint64 addedItemDiscount, qint64 shares)
    {
        for (const Replica &replica : all) {
            const QString negative = belowZero(replica);
            QVERIFY2(negative.isEmpty(), qPrintable(negative));
            QCOMPARE(moneyText(replica), moneyText(all.first()));
            QCOMPARE(sharesOf(replica), shares);
            const QHash<QString, qint64> amounts = lineAmounts(replica);
            int added = 0;
            for (const QJsonObject &line : replica.lines) {
                if (!isLive(line))
                    continue;
                const QString uuid = line.value(QLatin1String("uuid")).toString();
                const qint64 share = whole(line.value(QLatin1String("discount_receipt")));
                const qint64 itemDiscount = whole(line.value(QLatin1String("discount_amount")));
                QCOMPARE(whole(line.value(QLatin1String("total"))) + itemDiscount + share, amounts.value(uuid));
                if (seeded.contains(uuid)) {
                    QCOMPARE(itemDiscount, qint64(0));
                    continue;
                }
                ++added;
                QCOMPARE(itemDiscount, addedItemDiscount);
                if (addedShare >= 0)
                    QCOMPARE(share, addedShare);
            }
            QCOMPARE(added, 1);
        }
    }

    // The payment (`settled`) of the receipts `paid` stands in the replica, and nothing of it is below zero.
    void verifySettled(const Replica &replica, const QString &settled, const QStringList &paid)
    {
        const QString wrong = settledFault(replica, settled, paid);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + QStringLiteral("\n") + recordsText(replica)));
        const QString negative = belowZero(replica);
        QVERIFY2(negative.isEmpty(), qPrintable(negative));
    }

    // Every case below runs over each path that merges an order's records.
    static void paths()
    {
        QTest::addColumn<bool>("throughOffice");
        QTest::newRow("peer change sets") << false;
        QTest::newRow("back office replies") << true;
    }

    // Quiet by the row's path.
    bool quietenBy(QRandomGenerator &random)
    {
        QFETCH(bool, throughOffice);
        return throughOffice ? quietenByOffice() : quieten(random);
    }

private Q_SLOTS:
    void init()
    {
        m_office = std::make_unique<BackOfficeFixture>(moneyTenant());
        // Each on a network of its own: the test carries their change sets.
        m_n1 = std::make_unique<PeerNetwork>(m_office->port());
        m_n2 = std::make_unique<PeerNetwork>(m_office->port());
        m_t1 = &m_n1->start(QStringLiteral("T1"), 1);
        m_t2 = &m_n2->start(QStringLiteral("T2"), 2);
        for (Terminal *terminal : {m_t1, m_t2}) {
            QCOMPARE(terminal->command(QStringLiteral("sql SELECT is_paid || type FROM receipt WHERE order_uuid = '%1'")
                                           .arg(OrderUuid)),
                     QStringLiteral("value 0full"));
            QCOMPARE(terminal->command("user 5"), "ok");
            for (const QString &client : Clients)
                QCOMPARE(terminal->command(QStringLiteral("sql INSERT INTO client (uuid, is_active, firstname, is_male, "
                                                          "created_at, updated_at) VALUES ('%1', 1, 'Guest', 1, "
                                                          "1700000000, 1700000000)")
                                               .arg(client)),
                         "ok");
            QCOMPARE(terminal->command(flow(QStringLiteral("select_order"), {{"uuid", OrderUuid}})), "ok");
        }
        m_rules = {TypedRule{}};
        m_removed.clear();
        m_itemTyped.clear();
        m_sent.clear();
        m_tally.clear();
    }

    void cleanup()
    {
        m_n1.reset();
        m_n2.reset();
        m_office.reset();
    }

    void tenPercentWhileALineIsAdded_data() { paths(); }
    void aSumTypedLaterWins_data() { paths(); }
    void aRemovedLineStaysRemoved_data() { paths(); }
    void aModifierAddedElsewhereCountsInItsLine_data() { paths(); }
    void aModifierOfAnotherQuantityKeepsNoOldShare_data() { paths(); }

    // T2 sets 10 % while T1 adds a line of 11000, in one second: the
    // receipts take 7500 of the 75000 everywhere, not what either terminal
    // spread over the lines it knew.
    void tenPercentWhileALineIsAdded()
    {
        QRandomGenerator random(1);
        QVERIFY(startOfASecond());
        const Pressed percent = pressRule(*m_t2, QStringLiteral("percent"), 10);
        const Pressed line = pressLine(*m_t1, 2);
        finish(percent);
        finish(line);
        QCOMPARE(m_rules.size(), 2);
        QVERIFY(quietenBy(random));
        const QString problem = checkAll();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        for (const Replica &replica : replicas())
            QCOMPARE(sharesOf(replica), 7500);
    }

    // T2 types a sum of 500000 (the lines take their 64000); a second later
    // T1, which has not seen it, types 20000: the 20000 typed last is the
    // rule everywhere and the lines carry exactly it.
    void aSumTypedLaterWins()
    {
        QRandomGenerator random(2);
        finish(pressRule(*m_t2, QStringLiteral("sum"), 500000));
        QVERIFY(nextSecond());
        finish(pressRule(*m_t1, QStringLiteral("sum"), 20000));
        QVERIFY(quietenBy(random));
        const QString problem = checkAll();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        for (const Replica &replica : replicas())
            QCOMPARE(sharesOf(replica), 20000);
    }

    // T1 removes the fries line; a second later T2, which has not seen it,
    // sets 10 % and so writes a later version of its live copy of the line:
    // the line stays removed everywhere and carries no share of the 10 %.
    void aRemovedLineStaysRemoved()
    {
        QRandomGenerator random(3);
        finish(pressRemoval(*m_t1, Fries));
        QVERIFY(m_removed.contains(Fries));
        QVERIFY(nextSecond());
        finish(pressRule(*m_t2, QStringLiteral("percent"), 10));
        QVERIFY(quietenBy(random));
        const QString problem = checkAll();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        for (const Replica &replica : replicas())
            QCOMPARE(sharesOf(replica), 4200);
    }

    // T1 gives the burger (42000) a modifier of 3000; a second later T2,
    // which has not seen it, types 10 % and so writes a later version of its
    // copy of the burger line, which knows no modifier. The modifier is live
    // everywhere, so it counts in the line: 45000, 4500 of it off.
    void aModifierAddedElsewhereCountsInItsLine()
    {
        QRandomGenerator random(4);
        const QString burger = QStringLiteral("9f3e4d5c-0000-4000-8000-000000007001");
        finish(pressModifier(*m_t1, burger, 1));
        QVERIFY(nextSecond());
        finish(pressRule(*m_t2, QStringLiteral("percent"), 10));
        QVERIFY(quietenBy(random));
        verifyLine(burger, 40500, 4500);
    }

    // T1 gives the fries (2 x 11000) one modifier of 3000 and types 10 %:
    // the modifier carries 300 of it. T1 then sets the modifier to two: it
    // is priced 6000 and takes its share of the 10 % again, never 6000 and
    // the 300 it had; the line comes to 28000 everywhere, 2800 of it off.
    void aModifierOfAnotherQuantityKeepsNoOldShare()
    {
        QRandomGenerator random(5);
        finish(pressModifier(*m_t1, Fries, 1));
        finish(pressRule(*m_t1, QStringLiteral("percent"), 10));
        QCOMPARE(m_t1->command(QStringLiteral("sql SELECT discount_receipt_amount FROM receipt_item_recipe_change "
                                              "WHERE receipt_item_uuid = '%1'").arg(Fries)),
                 QStringLiteral("value 300"));
        finish(pressModifier(*m_t1, Fries, 2));
        QVERIFY(quietenBy(random));
        verifyLine(Fries, 25200, 2800);
    }

    // A payment on T1 (the order and its receipt paid, only the receipt
    // paid, or the order closed) while T2, which has not seen it, changes the
    // order's money, in the same second or the next; the changes travel by
    // the row's path. After quiet the payment stands on both terminals and at
    // the back office, every replica's money adds up to what was typed (a
    // rule typed across the payment of the order leaves the bill that was
    // charged) and is the same everywhere, nothing is below zero, and nothing
    // more is written.
    void aPaymentStandsWhateverCrossesIt_data()
    {
        QTest::addColumn<QString>("settled");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("sameSecond");
        QTest::addColumn<int>("path");
        // Each change once on a paid order, the seconds alternating, a few on
        // a paid receipt and a closed order; the paths in turn.
        int row = 0;
        const auto add = [&row](const QString &settled, const QString &change) {
            const int path = row % 3;
            const bool sameSecond = row++ % 2 == 0;
            static const char *const paths[] = {"peer", "office", "mixed"};
            QTest::addRow("%s, %s, %s, %s", qPrintable(settled), qPrintable(change),
                          sameSecond ? "same second" : "next second", paths[path])
                << settled << change << sameSecond << path;
        };
        for (const char *change : {"percent", "sum", "line", "quantity", "modifier", "item discount", "removal"})
            add(QStringLiteral("paid"), QLatin1String(change));
        for (const char *change : {"percent", "line", "item discount"})
            add(QStringLiteral("receipt paid"), QLatin1String(change));
        for (const char *change : {"sum", "modifier"})
            add(QStringLiteral("closed"), QLatin1String(change));
    }

    void aPaymentStandsWhateverCrossesIt()
    {
        QFETCH(QString, settled);
        QFETCH(QString, change);
        QFETCH(bool, sameSecond);
        QFETCH(int, path);
        QRandomGenerator random(quint32(path + 7));
        const QStringList paid = settled == QLatin1String("closed") ? QStringList() : liveReceipts(*m_t1);
        QVERIFY(sameSecond ? startOfASecond() : true);
        const Pressed payment = pressSettled(*m_t1, settled);
        if (!sameSecond) {
            finish(payment);
            QVERIFY(nextSecond());
        }
        const Pressed crossing = pressNamed(*m_t2, change);
        if (sameSecond)
            finish(payment);
        finish(crossing);
        // A rule typed where the payment of the order was not yet known
        // never enters its bill: the bill stays what was charged, the
        // catalogue prices of the seed's lines with no rule.
        const bool ruleLeaves = crossing.isRule && settled != QLatin1String("receipt paid");
        if (ruleLeaves)
            m_rules.removeLast();
        deliver(random, Path(path));
        QVERIFY(quieten(random));
        for (const Replica &replica : replicas()) {
            verifySettled(replica, settled, paid);
            if (ruleLeaves)
                QCOMPARE(billOf(replica), cataloguePrice(1) + 2 * cataloguePrice(2));
        }
        const QString problem = checkAll();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // T1 takes the payment (of the order and its receipt, or of the receipt
    // alone); a second later T2, which has not seen it, adds a line of fries
    // to the receipt, or a modifier of 3000 to the burger. Neither was
    // charged: after quiet it is removed on both terminals and at the back
    // office, the payment stands, the paid bill is the seed's lines at their
    // catalogue prices, and staff on T2, and only there, are told once.
    void aRecordAddedAfterThePaymentLeavesTheBill_data()
    {
        QTest::addColumn<QString>("settled");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("path");
        // Each change over every path, the payment of the order and of the receipt in turn.
        static const char *const paths[] = {"peer", "office", "mixed"};
        int row = 0;
        for (const char *change : {"line", "modifier"}) {
            for (const int path : {int(Path::Peer), int(Path::Office), int(Path::Mixed)}) {
                const char *settled = row++ % 2 == 0 ? "paid" : "receipt paid";
                QTest::addRow("%s, %s, %s", settled, change, paths[path])
                    << QString::fromLatin1(settled) << QString::fromLatin1(change) << path;
            }
        }
    }

    void aRecordAddedAfterThePaymentLeavesTheBill()
    {
        QFETCH(QString, settled);
        QFETCH(QString, change);
        QFETCH(int, path);
        QRandomGenerator random(quint32(path + 11));
        const bool line = change == QLatin1String("line");
        const QString burger = QStringLiteral("9f3e4d5c-0000-4000-8000-000000007001");
        const QString newest = line ? QStringLiteral("sql SELECT uuid FROM receipt_item ORDER BY created_at DESC, rowid DESC LIMIT 1")
                                    : QStringLiteral("sql SELECT uuid FROM receipt_item_recipe_change WHERE receipt_item_uuid = '%1'")
                                          .arg(burger);
        const QStringList paid = liveReceipts(*m_t1);
        finish(pressSettled(*m_t1, settled));
        QVERIFY(nextSecond());
        finish(line ? pressLine(*m_t2, 2) : pressModifier(*m_t2, burger, 1));
        const QString added = m_t2->command(newest).mid(6);
        QVERIFY(!added.isEmpty());
        if (line)
            m_removed.insert(added);
        deliver(random, Path(path));
        QVERIFY(quieten(random));
        for (const Replica &replica : replicas()) {
            verifySettled(replica, settled, paid);
            const QList<QJsonObject> &rows = line ? replica.lines : replica.modifiers;
            const auto held = std::find_if(rows.cbegin(), rows.cend(), [&](const QJsonObject &row) {
                return row.value(QLatin1String("uuid")).toString() == added;
            });
            QVERIFY2(held != rows.cend(), qPrintable(replica.name + QStringLiteral(" never took the added record")));
            QVERIFY2(!isLive(*held), qPrintable(replica.name + QStringLiteral(" holds the added record live")));
            QCOMPARE(billOf(replica), cataloguePrice(1) + 2 * cataloguePrice(2));
        }
        const QString problem = checkAll();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString notice = QStringLiteral("Чек уже оплачен на другом терминале");
        QCOMPARE(m_t2->command(QStringLiteral("told")).count(notice), 1);
        QCOMPARE(m_t1->command(QStringLiteral("told")).count(notice), 0);
    }

    // T1 types an item discount of the whole burger with its modifier (45000)
    // while T2 takes the modifier off, in one second: the burger comes to
    // 42000 again and its item discount is at most that, never a line below
    // zero, on both terminals and at the back office.
    void anItemDiscountBesideModifiersGoingKeepsLinesAtZero_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("path");
        QTest::newRow("100 %, peer") << QStringLiteral("percent") << 100 << int(Path::Peer);
        QTest::newRow("45000, office") << QStringLiteral("sum") << 45000 << int(Path::Office);
        QTest::newRow("100 %, mixed") << QStringLiteral("percent") << 100 << int(Path::Mixed);
    }

    void anItemDiscountBesideModifiersGoingKeepsLinesAtZero()
    {
        QFETCH(QString, type);
        QFETCH(int, value);
        QFETCH(int, path);
        QRandomGenerator random(quint32(value + path));
        const QString burger = QStringLiteral("9f3e4d5c-0000-4000-8000-000000007001");
        finish(pressModifier(*m_t1, burger, 1));
        QVERIFY(quieten(random));
        QVERIFY(startOfASecond());
        const Pressed discount = pressItemDiscount(*m_t1, burger, type, value);
        const Pressed modifiers = pressModifier(*m_t2, burger, 0);
        finish(discount);
        finish(modifiers);
        deliver(random, Path(path));
        QVERIFY(quieten(random));
        for (const Replica &replica : replicas()) {
            const QString negative = belowZero(replica);
            QVERIFY2(negative.isEmpty(), qPrintable(negative + QStringLiteral("\n") + recordsText(replica)));
            for (const QJsonObject &line : replica.lines) {
                if (line.value(QLatin1String("uuid")).toString() != burger)
                    continue;
                QCOMPARE(whole(line.value(QLatin1String("total"))) + whole(line.value(QLatin1String("discount_amount")))
                             + whole(line.value(QLatin1String("discount_receipt"))),
                         cataloguePrice(1));
            }
        }
        const QString problem = checkAll();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The two terminals' catalogues differ (the back office away, the
    // point's own network up): on T1 the fries allow 5 % of discount at
    // most, or the promotion takes half of a reward's price, or on T2 the
    // order's catalogue discount is 8000 where T1 applied it at 5000. In one
    // second T1 adds a line (a fries line, a reward of fries, or the
    // catalogue discount) and T2 types 10 % or adds a fries line. Over peer
    // change sets alone both come to rest with the money of the catalogue
    // the line or the discount was priced with (T1's), the same on both; then
    // with the back office back all three hold it, and nothing more is written.
    void twoCataloguesComeToRest_data()
    {
        QTest::addColumn<QString>("differs");
        // The expected shares and item discount of the line T1 adds, and the shares in all.
        QTest::addColumn<qint64>("addedShare");
        QTest::addColumn<qint64>("addedItemDiscount");
        QTest::addColumn<qint64>("shares");
        // 10 % of 42000 and 22000, and of 11000 cut to 5 % of it.
        QTest::newRow("menu limit") << QStringLiteral("menu limit") << qint64(11000 * 5 / 100) << qint64(0)
                                    << qint64(4200 + 2200 + 11000 * 5 / 100);
        // The reward: half of 11000 off under T1's promotion, no share; 10 % of the rest.
        QTest::newRow("promotion") << QStringLiteral("promotion") << qint64(0) << qint64(11000 / 2) << qint64(4200 + 2200);
        // T1's 5000 spread over 42000, 22000 and T2's 11000.
        QTest::newRow("catalogue discount") << QStringLiteral("catalogue discount") << qint64(-1) << qint64(0)
                                            << OrderDiscountSum;
    }

    void twoCataloguesComeToRest()
    {
        QFETCH(QString, differs);
        QFETCH(qint64, addedShare);
        QFETCH(qint64, addedItemDiscount);
        QFETCH(qint64, shares);
        QRandomGenerator random(11);
        if (differs == QLatin1String("menu limit")) {
            QCOMPARE(m_t1->command(QStringLiteral("sql UPDATE menu SET max_discount_percent = 5 WHERE id = 2")), "ok");
        } else if (differs == QLatin1String("promotion")) {
            QCOMPARE(m_t1->command(QStringLiteral("sql UPDATE discount SET percent = 5000 WHERE id = %1").arg(Promotion)), "ok");
        } else {
            QCOMPARE(m_t2->command(QStringLiteral("sql UPDATE discount SET sum = 8000 WHERE id = %1").arg(OrderDiscount)), "ok");
            QCOMPARE(m_t2->command(QStringLiteral("reload discount")), "ok");
        }
        for (Terminal *terminal : {m_t1, m_t2})
            QCOMPARE(terminal->command(QStringLiteral("reload menu")), "ok");
        const QStringList seeded = liveLines(*m_t1);
        QVERIFY(startOfASecond());
        Pressed first;
        Pressed second;
        if (differs == QLatin1String("menu limit")) {
            first = pressLine(*m_t1, 2);
            second = pressRule(*m_t2, QStringLiteral("percent"), 10);
        } else if (differs == QLatin1String("promotion")) {
            first = pressReward(*m_t1, 2);
            second = pressRule(*m_t2, QStringLiteral("percent"), 10);
        } else {
            m_t1->send(flow(QStringLiteral("change_discount_receipt"), {{"id", OrderDiscount}}));
            first = Pressed{m_t1, {}, false, {}};
            second = pressLine(*m_t2, 2);
        }
        for (const Pressed &step : {first, second}) {
            const QString answer = step.terminal->answer();
            QVERIFY2(answer == QLatin1String("ok"), qPrintable(answer));
        }
        // The point's own network alone: change sets until neither writes more.
        int exchanges = 0;
        while (exchange(random, false))
            QVERIFY2(++exchanges < 12, "the terminals still rewrite each other's money");
        QVERIFY(exchanges > 0);
        QList<Replica> all = replicas();
        verifyPricedOnce(all.mid(0, 2), seeded, addedShare, addedItemDiscount, shares);
        // The back office back: all three come to rest with the same money.
        QVERIFY(quieten(random));
        all = replicas();
        verifyPricedOnce(all, seeded, addedShare, addedItemDiscount, shares);
        QVERIFY(!exchange(random, false));
    }

    // Random money sequences: in each round one terminal, or (a third of the
    // rounds) both within one second, type a rule by percent or by sum, take
    // it off, add a line, remove one, add more of one, set one's quantity,
    // pin a client, add a reward of the promotion, set a line's modifiers,
    // type an item discount or take one off; the changes then travel as peer change sets (repeated,
    // with older ones again), through the back office, or one each way.
    // Every 25 rounds, after quiet, the money of both terminals and of the
    // back office is checked. The thousand rounds run as four sequences of
    // their own, each on fresh terminals with a seed of its own, so that no
    // one of them comes near Qt Test's watchdog on a busy machine.
    void randomMoneySequencesAddUp_data()
    {
        QTest::addColumn<int>("part");
        for (int part = 1; part <= MoneyParts; ++part)
            QTest::addRow("part %d of %d", part, MoneyParts) << part;
    }

    void randomMoneySequencesAddUp()
    {
        // KV_MONEY_ROUNDS sets the rounds of each part; KV_MONEY_SEED repeats
        // a part's run (with "randomMoneySequencesAddUp:part <n> of 4").
        const int rounds = qEnvironmentVariableIsSet("KV_MONEY_ROUNDS") ? qEnvironmentVariableIntValue("KV_MONEY_ROUNDS")
                                                                         : MoneyRounds / MoneyParts;
        const quint32 seed = qEnvironmentVariableIsSet("KV_MONEY_SEED") ? quint32(qEnvironmentVariableIntValue("KV_MONEY_SEED"))
                                                                        : QRandomGenerator::global()->generate();
        // Every check is made and counted, a failing one too, when KV_MONEY_COUNT is set;
        // KV_MONEY_CHECK_EVERY checks after quiet that many rounds apart (25).
        const bool countOnly = qEnvironmentVariableIsSet("KV_MONEY_COUNT");
        const int checkEvery = std::max(1, qEnvironmentVariableIsSet("KV_MONEY_CHECK_EVERY")
                                               ? qEnvironmentVariableIntValue("KV_MONEY_CHECK_EVERY")
                                               : 25);
        qInfo("seed %u, %d rounds (KV_MONEY_SEED and KV_MONEY_ROUNDS repeat a run)", seed, rounds);
        QRandomGenerator random(seed);
        QElapsedTimer clock;
        clock.start();
        int checks = 0;
        int failed = 0;
        int pressedOnBoth = 0;
        int byPath[3] = {0, 0, 0};
        for (int round = 1; round <= rounds; ++round) {
            const bool both = random.bounded(3) == 0;
            pressedOnBoth += both ? 1 : 0;
            QList<Pressed> pressed;
            if (both) {
                // Both sent before either answer is read: one second.
                for (Terminal *terminal : {m_t1, m_t2})
                    pressed << pressAny(random, *terminal);
            } else {
                pressed << pressAny(random, *(random.bounded(2) == 0 ? m_t1 : m_t2));
            }
            for (const Pressed &step : std::as_const(pressed))
                finish(step);
            Path path = Path(random.bounded(3));
            // KV_MONEY_PATH=0|1|2 keeps every round on one path (peer, office, mixed).
            if (qEnvironmentVariableIsSet("KV_MONEY_PATH"))
                path = Path(qEnvironmentVariableIntValue("KV_MONEY_PATH"));
            ++byPath[int(path)];
            deliver(random, path);
            if (QTest::currentTestFailed())
                return;
            if (round % checkEvery == 0 || round == rounds) {
                QVERIFY2(quieten(random), qPrintable(QStringLiteral("round %1: no quiet").arg(round)));
                const QString problem = checkAll();
                ++checks;
                if (!problem.isEmpty()) {
                    ++failed;
                    qWarning("seed %u round %d: %s", seed, round, qPrintable(problem));
                }
                QVERIFY2(countOnly || problem.isEmpty(),
                         qPrintable(QStringLiteral("seed %1 round %2: %3").arg(seed).arg(round).arg(problem)));
            }
        }
        qInfo("seed %u: %d rounds (%d pressed on both in one second; paths peer %d, office %d, mixed %d), "
              "%d checks after quiet, %d failed, in %lld ms",
              seed, rounds, pressedOnBoth, byPath[0], byPath[1], byPath[2], checks, failed, clock.elapsed());
        QStringList tally;
        for (auto it = m_tally.cbegin(); it != m_tally.cend(); ++it)
            tally << QStringLiteral("%1 %2/%3").arg(it.key()).arg(it.value().first).arg(it.value().second);
        qInfo("steps taken/refused: %s", qPrintable(tally.join(QLatin1String(", "))));
        QCOMPARE(failed, 0);
    }
};

KV_TEST_GUILESS_MAIN(TestOrderMoneySettler)
#include "tst_ordermoneysettler.moc"
