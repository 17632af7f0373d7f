#include "ordermoneysettler.h"

#include "appcore/appenv.h"
#include "entities/contentchanges.h"
#include "entities/syncentityops.h"
#include "flows/receiptitem/lineamounts.h"
#include "flows/receiptitem/receiptrule.h"
#include "logic/logicservice.h"
#include "logic/moneyarithmetic.h"
#include "logic/orderlogic.h"
#include "logic/receiptitemlogic.h"
#include "logic/receiptlogic.h"
#include "logic/receipttypes.h"
#include "repos/entityrepo.h"
#include "repos/versionclock.h"
#include "services/mathcore/linepricing.h"
#include "services/mathcore/mathcoreservice.h"
#include "services/mathcore/ordercalculation.h"
#include "services/mathcore/ordercontent.h"
#include "services/syncdb/shared/moneyjoin.h"
#include "services/syncdb/shared/paidbill.h"
#include "services/syncdb/shared/storedorders.h"
#include "services/syncdb/shared/storedvalues.h"
#include "shared/textexception.h"
#include "shared/asyncsqlquery/sqlitestatement.h"
#include "shared/logmessage.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Each table an order's money lives in, with the statement that finds the
// orders of its records by their uuids ("order" itself needs none). A line
// or a modifier is taken to its receipt first, so each receipt is looked up
// once however many of its records a pass wrote. Only fixed statements;
// every uuid is bound.
struct MoneyTable
{
    QString ordersOf;
};

const QHash<QString, MoneyTable> &moneyTables()
{
    static const QHash<QString, MoneyTable> tables{
        {QStringLiteral("order"), {QString()}},
        {QStringLiteral("receipt"), {QStringLiteral("SELECT DISTINCT r.order_uuid FROM receipt r WHERE r.uuid IN (%1)")}},
        {QStringLiteral("receipt_item"),
         {QStringLiteral("SELECT DISTINCT r.order_uuid FROM receipt r WHERE r.uuid IN "
                         "(SELECT i.receipt_uuid FROM receipt_item i WHERE i.uuid IN (%1))")}},
        {QStringLiteral("receipt_item_recipe_change"),
         {QStringLiteral("SELECT DISTINCT r.order_uuid FROM receipt r WHERE r.uuid IN "
                         "(SELECT i.receipt_uuid FROM receipt_item i WHERE i.uuid IN "
                         "(SELECT c.receipt_item_uuid FROM receipt_item_recipe_change c WHERE c.uuid IN (%1)))")}},
    };
    return tables;
}

// The orders of the records of one table, by their uuids: one statement for
// every full chunk of them, one more for a shorter last one.
void addOrdersOf(const QString &table, const QSet<QString> &uuids, QSet<QString> *orders)
{
    if (table == QLatin1String("order")) {
        *orders += uuids;
        return;
    }
    const auto found = moneyTables().constFind(table);
    if (found == moneyTables().cend() || uuids.isEmpty())
        return;
    const QStringList all(uuids.cbegin(), uuids.cend());
    constexpr qsizetype chunk = 500;
    std::unique_ptr<SqliteStatement> statement;
    for (qsizetype from = 0; from < all.size(); from += chunk) {
        const QStringList part = all.mid(from, chunk);
        if (!statement || part.size() != chunk)
            statement = std::make_unique<SqliteStatement>(
                found->ordersOf.arg(SqliteStatement::placeholders(part.size())), false);
        for (statement->exec(QVariantList(part.cbegin(), part.cend())); statement->atRow(); statement->next())
            orders->insert(statement->value(0).toString());
    }
}

// Writes the records as this terminal's change: later versions, journalled.
// `stored` holds the stored version of each record, as read in this transaction.
template <typename T>
void writeChange(QList<T> records, const QHash<QString, qint64> &stored, AppEnv *env, QSet<QString> *tables)
{
    if (records.isEmpty())
        return;
    EntityRepo::insertChange(records, stored);
    if (env)
        env->syncModel.insert(records).waitForFinished();
    tables->insert(records.first().tableName());
}

// The records of `settled` that differ from `stored`, then those `rewrite`
// names that do not, moved to the end of `into`; their uuids added to
// `written`, the stored version of each to `versions`.
template <typename T>
void collectChanged(QList<T> &&settled, const QList<T> &stored, const QSet<QString> &rewrite, QList<T> *into,
                    QSet<QString> *written, QHash<QString, qint64> *versions)
{
    const QList<bool> changed = contentChanges(settled, stored);
    const auto take = [&](qsizetype i) {
        const QString uuid = settled.at(i).uuidValue();
        const auto partner = std::find_if(stored.cbegin(), stored.cend(),
                                          [&uuid](const T &record) { return record.uuidValue() == uuid; });
        if (partner != stored.cend())
            versions->insert(uuid, partner->updatedAtValue());
        written->insert(uuid);
        into->append(std::move(settled[i]));
    };
    QSet<QString> taken;
    QList<qsizetype> named;
    for (qsizetype i = 0; i < settled.size() && !rewrite.isEmpty(); ++i) {
        if (changed.at(i))
            taken.insert(settled.at(i).uuidValue());
        else if (rewrite.contains(settled.at(i).uuidValue()))
            named << i;
    }
    for (qsizetype i = 0; i < settled.size(); ++i)
        if (changed.at(i))
            take(i);
    for (const qsizetype i : std::as_const(named))
        if (!taken.contains(settled.at(i).uuidValue()))
            take(i);
}

// The joined records no settled order's content held (a removed line, a
// paid receipt, the order of no live line), each read as stored, to be
// written as versions of their own, in the order of their uuids. A record
// whose stored values its fields cannot hold is logged and left as it is:
// written back, it would carry what the read made of them. The stored
// version of each is added to `versions`.
template <typename T>
QList<T> leftOver(const QSet<QString> &joined, const QSet<QString> &written, QHash<QString, qint64> *versions)
{
    QStringList uuids;
    for (const QString &uuid : joined)
        if (!written.contains(uuid))
            uuids << uuid;
    if (uuids.isEmpty())
        return {};
    uuids.sort();
    using Ops = SyncEntityOps<SyncEntityV2>;
    const T blank;
    QList<T> records;
    constexpr qsizetype chunk = 500;
    for (qsizetype from = 0; from < uuids.size(); from += chunk) {
        const QStringList part = uuids.mid(from, chunk);
        // Only the entity's fixed table name and the '?' marks are spliced.
        SqliteStatement rows(QStringLiteral("SELECT * FROM `%1` WHERE uuid IN (%2)")
                                 .arg(blank.tableName(), SqliteStatement::placeholders(part.size())),
                             false);
        rows.exec(QVariantList(part.cbegin(), part.cend()));
        if (!rows.atRow())
            continue;
        const QList<int> columns = Ops::rowColumns(blank, rows.record());
        const StoredValues::RowCheck check(T::staticMetaObject, rows.record());
        for (; rows.atRow(); rows.next()) {
            T record;
            Ops::fromSqlRow(record, rows, columns);
            if (const QString unfit = check.unfit(rows); !unfit.isEmpty()) {
                KV_LOG(LogWarning, "OrderMoneySettler::settle",
                       "[SYNCDB] op=settleMoney table=" << blank.tableName() << " uuid=" << record.uuidValue()
                                                        << " status=error msg=\"a value its field cannot hold\" value=" << unfit);
                continue;
            }
            if (!record.uuidValue().isEmpty()) {
                versions->insert(record.uuidValue(), record.updatedAtValue());
                records << record;
            }
        }
    }
    std::sort(records.begin(), records.end(), [](const T &a, const T &b) { return a.uuidValue() < b.uuidValue(); });
    return records;
}

// The amounts a pricing gave a record, only those that differ marked as
// changed (the pricing's own times are not taken: a record priced alike is
// not written again).
template <typename T>
void takeAmounts(T &into, const T &from)
{
    if (into.discount_amount != from.discount_amount)
        into.setDiscountAmount(from.discount_amount);
    if (into.total != from.total)
        into.setTotal(from.total);
    if (into.price != from.price)
        into.setPrice(from.price);
}

} // namespace

OrderMoneySettler::OrderMoneySettler(AppEnv *env, LogicService *logic, const MathCoreService &math)
    : m_env(env), m_logic(logic), m_math(math)
{
}

bool OrderMoneySettler::holdsMoney(const QString &table)
{
    return moneyTables().contains(table);
}

QStringList OrderMoneySettler::ordersOf(const QHash<QString, QSet<QString>> &written)
{
    QSet<QString> orders;
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        addOrdersOf(it.key(), it.value(), &orders);
    orders.remove(QString());
    QStringList sorted(orders.cbegin(), orders.cend());
    sorted.sort();
    return sorted;
}

QSet<QString> OrderMoneySettler::settle(const QStringList &orders, const QHash<QString, QSet<QString>> &rewrite) const
{
    Changes changes;
    QSet<QString> written;
    // A batch of orders at a time: what one read holds is let go before the
    // next, and its memory serves that one.
    for (qsizetype from = 0; from < orders.size(); from += StoredOrders::Batch) {
        const QStringList batch = orders.mid(from, StoredOrders::Batch);
        const QHash<QString, StoredOrders::Held> held = StoredOrders::read(batch);
        reserveFor(held, &changes);
        for (const QString &uuid : batch) {
            const auto found = held.constFind(uuid);
            if (found != held.cend())
                settleOrder(*found, rewrite, &changes, &written);
        }
    }
    // The joined records no settled order's content held (a removed line, a
    // paid receipt or order) are written as versions of their own, as stored.
    changes.items << leftOver<ReceiptItem>(rewrite.value(QStringLiteral("receipt_item")), written,
                                           &changes.stored[QStringLiteral("receipt_item")]);
    changes.receipts << leftOver<Receipt>(rewrite.value(QStringLiteral("receipt")), written,
                                          &changes.stored[QStringLiteral("receipt")]);
    changes.orders << leftOver<Order>(rewrite.value(QStringLiteral("order")), written,
                                      &changes.stored[QStringLiteral("order")]);
    // In the flows' order: lines, recipe changes, receipts, the orders.
    QSet<QString> tables;
    writeChange(std::move(changes.items), changes.stored.value(QStringLiteral("receipt_item")), m_env, &tables);
    writeChange(std::move(changes.recipe_changes), changes.stored.value(QStringLiteral("receipt_item_recipe_change")),
                m_env, &tables);
    writeChange(std::move(changes.receipts), changes.stored.value(QStringLiteral("receipt")), m_env, &tables);
    writeChange(std::move(changes.orders), changes.stored.value(QStringLiteral("order")), m_env, &tables);
    return tables;
}

void OrderMoneySettler::settleOrder(const StoredOrders::Held &held, const QHash<QString, QSet<QString>> &rewrite,
                                    Changes *changes, QSet<QString> *written) const
{
    const QString &uuid = held.content.order.uuid;
    const OrderContent &before = held.content;
    const QStringList crossed = PaidBill::crossed(before);
    tellCrossed(uuid, crossed);
    // Without a live line there is no money to spread.
    if (std::none_of(before.items.cbegin(), before.items.cend(), [](const ReceiptItem &i) { return i.deleted_at == 0; }))
        return;
    // An order staff may no longer change (paid, partly paid, closed,
    // removed) keeps the money it was left with, as the flows leave it;
    // but a paid or closed order this pass joined with a version that
    // did not know it takes its rule again, the settled version's (see
    // MoneyJoin): a share spread where the payment was not yet known
    // leaves the bill.
    const bool rejoined = MoneyJoin::isSettled(before.order) && before.order.deleted_at == 0
                          && rewrite.value(QStringLiteral("order")).contains(uuid);
    // A line or a modifier added where the payment of its receipt was not
    // yet known was never charged: it leaves the paid bill.
    if (!mayChange(before) && !rejoined && crossed.isEmpty())
        return;
    OrderContent after = before;
    const PaidBill::Dropped dropped = PaidBill::dropCrossed(after, VersionClock::now());
    if (!mayChange(before) && !rejoined && dropped.records.isEmpty())
        return;
    try {
        // A value its field cannot hold (past its range, a fraction, a
        // text) would be spread and written back as the read made it.
        if (!held.unfit.isEmpty())
            throw TextException(QStringLiteral("a value its field cannot hold"), held.unfit);
        if (mayChange(before)) {
            reviveReceipts(after);
            retotalLines(after);
        } else if (!dropped.retotal.isEmpty()) {
            retotalLines(after, &dropped.retotal);
        }
        if (mayChange(before) || rejoined)
            spreadRule(after);
        collect(std::move(after), before, rewrite, changes, written);
    } catch (const TextException &e) {
        // Only the arithmetic and the check above refuse: nothing of this order is written.
        KV_LOG(LogWarning, "OrderMoneySettler::settle",
               "[SYNCDB] op=settleMoney order=" << uuid << " status=error msg=" << e.text()
                                                << " desc=" << e.description());
    }
}

void OrderMoneySettler::tellCrossed(const QString &order, const QStringList &crossed) const
{
    if (!m_env || crossed.isEmpty())
        return;
    const QStringList told = m_env->syncModel.ownLines().takeToTell(crossed);
    if (told.isEmpty())
        return;
    KV_LOG(LogInfo, "OrderMoneySettler::settle",
           "[SYNCDB] op=settleMoney order=" << order << " status=crossed records=" << told.join(QLatin1Char(','))
                                            << " msg=\"added after the receipt was paid elsewhere\"");
    Q_EMIT m_env->staffNotice(QObject::tr("Чек уже оплачен на другом терминале"));
}

void OrderMoneySettler::reserveFor(const QHash<QString, StoredOrders::Held> &held, Changes *changes)
{
    // A line is large and copied whole as its list grows: the batch's lines
    // may all be written (a rule typed on every order), so room for them is
    // taken at once, at least doubling what the list had.
    qsizetype lines = 0;
    for (const StoredOrders::Held &order : held)
        lines += order.content.items.size();
    QList<ReceiptItem> &items = changes->items;
    if (items.capacity() - items.size() < lines)
        items.reserve(std::max(items.size() + lines, 2 * items.capacity()));
}

bool OrderMoneySettler::mayChange(const OrderContent &content)
{
    const Order &order = content.order;
    if (order.is_paid || order.is_closed || order.deleted_at != 0)
        return false;
    return std::none_of(content.receipts.cbegin(), content.receipts.cend(),
                        [](const Receipt &r) { return r.deleted_at == 0 && (r.is_paid || r.is_fiscal); });
}

void OrderMoneySettler::spreadRule(OrderContent &content) const
{
    const DiscountRule rule = ReceiptRule::of(content.order);
    if (rule.calc_type.isEmpty())
        ReceiptRule::clear(content);
    else
        ReceiptRule::spread(content, rule, m_math);
    // Every receipt names the order's catalogue discount, as the flows that set it leave them.
    for (Receipt &receipt : content.receipts) {
        if (receipt.discount_id != content.order.discount_id)
            receipt.setDiscountId(content.order.discount_id);
    }
}

void OrderMoneySettler::retotalLines(OrderContent &content, const QSet<QString> *only) const
{
    // What each line's live modifiers come to before any discount.
    QHash<QString, qint64> modifiers;
    for (const ReceiptItemRecipeChange &change : std::as_const(content.recipe_changes)) {
        if (change.deleted_at != 0)
            continue;
        qint64 &sum = modifiers[change.receipt_item_uuid];
        sum = checkedAmountSum(sum, checkedAmountSum(checkedAmountSum(change.total, change.discount_amount),
                                                     change.discount_receipt_amount));
    }
    for (ReceiptItem &item : content.items) {
        if (item.deleted_at != 0 || (only && !only->contains(item.uuid)))
            continue;
        if (modifiers.contains(item.uuid) && !item.is_recipe_change)
            item.setIsRecipeChange(true);
        if (const DiscountRule rule = LinePricing::reward(item); !rule.calc_type.isEmpty()) {
            priceReward(content, item, rule);
            continue;
        }
        const qint64 amount = checkedAmountSum(
            truncOfProduct(qint64(item.menu_price) + item.recipe_price, item.quantity),
            item.is_recipe_change ? modifiers.value(item.uuid) : 0);
        // As the flows take it: an item discount is at most the line's
        // amount, and the line's share at most what is left of it; the
        // spread that follows gives the share again.
        const qint64 left = std::max<qint64>(amount, 0);
        if (item.discount_amount > left)
            item.setDiscountAmount(moneyField(left));
        if (item.discount_receipt > left - item.discount_amount)
            item.setDiscountReceipt(moneyField(left - item.discount_amount));
        const qint64 total = amount - item.discount_amount - item.discount_receipt;
        if (total == item.total)
            continue;
        item.setTotal(moneyField(total));
        item.setPrice(unitPrice(total, item.quantity));
    }
}

void OrderMoneySettler::priceReward(OrderContent &content, ReceiptItem &item, const DiscountRule &rule) const
{
    // Priced as the flows price a reward: under its promotion alone, with its
    // live modifiers, before any receipt share (a reward takes none).
    OrderCalculation reward;
    reward.rule = rule;
    ReceiptItem line = item;
    line.total = moneyField(checkedAmountSum(line.total, line.discount_receipt));
    line.discount_receipt = 0;
    reward.content.items << line;
    for (const ReceiptItemRecipeChange &change : std::as_const(content.recipe_changes))
        if (item.is_recipe_change && change.receipt_item_uuid == item.uuid && change.deleted_at == 0)
            reward.content.recipe_changes << change;
    const OrderContent priced = m_math.calculateReceipt(reward);
    takeAmounts(item, priced.items.first());
    if (item.discount_receipt != 0)
        item.setDiscountReceipt(0);
    for (const ReceiptItemRecipeChange &change : priced.recipe_changes)
        for (ReceiptItemRecipeChange &stored : content.recipe_changes)
            if (stored.uuid == change.uuid)
                takeAmounts(stored, change);
}

void OrderMoneySettler::reviveReceipts(OrderContent &content) const
{
    QSet<QString> receipts;
    for (const Receipt &receipt : std::as_const(content.receipts))
        receipts.insert(receipt.uuid);
    for (const ReceiptItem &item : std::as_const(content.items)) {
        if (item.deleted_at != 0 || receipts.contains(item.receipt_uuid))
            continue;
        Receipt receipt = m_logic->receiptLogic(item.receipt_uuid).receipt().result();
        receipts.insert(item.receipt_uuid);
        if (receipt.uuid.isEmpty() || receipt.order_uuid != content.order.uuid || receipt.deleted_at == 0)
            continue;
        receipt.setDeletedAt(0);
        content.receipts << receipt;
    }
}

void OrderMoneySettler::collect(OrderContent &&settled, const OrderContent &stored,
                                const QHash<QString, QSet<QString>> &rewrite, Changes *into, QSet<QString> *written)
{
    collectChanged(std::move(settled.items), stored.items, rewrite.value(QStringLiteral("receipt_item")), &into->items,
                   written, &into->stored[QStringLiteral("receipt_item")]);
    collectChanged(std::move(settled.recipe_changes), stored.recipe_changes,
                   rewrite.value(QStringLiteral("receipt_item_recipe_change")), &into->recipe_changes, written,
                   &into->stored[QStringLiteral("receipt_item_recipe_change")]);
    collectChanged(std::move(settled.receipts), stored.receipts, rewrite.value(QStringLiteral("receipt")),
                   &into->receipts, written, &into->stored[QStringLiteral("receipt")]);
    collectChanged(QList<Order>{std::move(settled.order)}, QList<Order>{stored.order},
                   rewrite.value(QStringLiteral("order")), &into->orders, written, &into->stored[QStringLiteral("order")]);
}
