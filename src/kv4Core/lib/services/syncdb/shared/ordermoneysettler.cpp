#include "ordermoneysettler.h"

#include "appcore/appenv.h"
#include "entities/contentchanges.h"
#include "entities/discount.h"
#include "flows/receiptitem/lineamounts.h"
#include "flows/receiptitem/receiptrule.h"
#include "logic/discountlogic.h"
#include "logic/logicservice.h"
#include "logic/moneyarithmetic.h"
#include "logic/orderlogic.h"
#include "logic/receiptitemlogic.h"
#include "logic/receiptlogic.h"
#include "logic/receipttypes.h"
#include "repos/entityrepo.h"
#include "services/mathcore/mathcoreservice.h"
#include "services/mathcore/ordercalculation.h"
#include "services/mathcore/ordercontent.h"
#include "services/syncdb/shared/storedvalues.h"
#include "shared/textexception.h"
#include "shared/asyncsqlquery/sqlitestatement.h"
#include "shared/logmessage.h"

#include <algorithm>
#include <functional>

namespace {

// Each table an order's money lives in: its entity, the statement that finds
// the orders of its records by their uuids ("order" itself needs none) and
// the one that reads an order's records of it. Only fixed statements; every
// uuid is bound.
struct MoneyTable
{
    const QMetaObject *meta = nullptr;
    QString ordersOf;
    QString ofOrder;
};

const QHash<QString, MoneyTable> &moneyTables()
{
    static const QHash<QString, MoneyTable> tables{
        {QStringLiteral("order"),
         {&Order::staticMetaObject, QString(), QStringLiteral("SELECT * FROM `order` WHERE uuid = ?")}},
        {QStringLiteral("receipt"),
         {&Receipt::staticMetaObject, QStringLiteral("SELECT r.order_uuid FROM receipt r WHERE r.uuid IN (%1)"),
          QStringLiteral("SELECT * FROM receipt WHERE order_uuid = ?")}},
        {QStringLiteral("receipt_item"),
         {&ReceiptItem::staticMetaObject,
          QStringLiteral("SELECT r.order_uuid FROM receipt_item i JOIN receipt r ON r.uuid = i.receipt_uuid "
                         "WHERE i.uuid IN (%1)"),
          QStringLiteral("SELECT i.* FROM receipt_item i JOIN receipt r ON r.uuid = i.receipt_uuid WHERE r.order_uuid = ?")}},
        {QStringLiteral("receipt_item_recipe_change"),
         {&ReceiptItemRecipeChange::staticMetaObject,
          QStringLiteral("SELECT r.order_uuid FROM receipt_item_recipe_change c "
                         "JOIN receipt_item i ON i.uuid = c.receipt_item_uuid JOIN receipt r ON r.uuid = i.receipt_uuid "
                         "WHERE c.uuid IN (%1)"),
          QStringLiteral("SELECT c.* FROM receipt_item_recipe_change c JOIN receipt_item i ON i.uuid = c.receipt_item_uuid "
                         "JOIN receipt r ON r.uuid = i.receipt_uuid WHERE r.order_uuid = ?")}},
    };
    return tables;
}

// The orders of the records of one table, by their uuids.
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
    for (qsizetype from = 0; from < all.size(); from += chunk) {
        const QStringList part = all.mid(from, chunk);
        SqliteStatement statement(found->ordersOf.arg(SqliteStatement::placeholders(part.size())), false);
        for (statement.exec(QVariantList(part.cbegin(), part.cend())); statement.atRow(); statement.next())
            orders->insert(statement.value(0).toString());
    }
}

template <typename T>
void byUuid(QList<T> &records)
{
    std::sort(records.begin(), records.end(), [](const T &a, const T &b) { return a.uuidValue() < b.uuidValue(); });
}

// The first value stored in the order's records that its field cannot hold
// ("table: column=value"), or empty; every table of moneyTables is looked at.
QString unfitValueOf(const QString &order)
{
    QStringList tables = moneyTables().keys();
    tables.sort();
    for (const QString &table : std::as_const(tables)) {
        const MoneyTable &part = moneyTables()[table];
        if (const QString unfit = StoredValues::unfit(*part.meta, part.ofOrder, {order}); !unfit.isEmpty())
            return QStringLiteral("%1: %2").arg(table, unfit);
    }
    return {};
}

// Writes the records as this terminal's change: later versions, journalled.
template <typename T>
void writeChange(QList<T> records, AppEnv *env, QSet<QString> *tables, QSet<QString> *written)
{
    if (records.isEmpty())
        return;
    EntityRepo::insertChange(records);
    if (env)
        env->syncModel.insert(records).waitForFinished();
    tables->insert(records.first().tableName());
    for (const T &record : std::as_const(records))
        written->insert(record.uuidValue());
}

template <typename T>
void writeChanged(const QList<T> &settled, const QList<T> &stored, const QSet<QString> &rewrite, AppEnv *env,
                  QSet<QString> *tables, QSet<QString> *written)
{
    QList<T> changed = changedContent(settled, stored);
    for (const T &record : settled) {
        if (rewrite.contains(record.uuidValue())
            && std::none_of(changed.cbegin(), changed.cend(),
                            [&record](const T &c) { return c.uuidValue() == record.uuidValue(); }))
            changed << record;
    }
    writeChange(std::move(changed), env, tables, written);
}

// The joined records no order's content held (a removed line, the order of
// no live line), each read as stored, to be written as versions of their own.
// A record whose stored values its fields cannot hold is logged and left as
// it is: written back, it would carry what the read made of them.
template <typename T>
QList<T> leftOver(const QSet<QString> &joined, const QSet<QString> &written, const std::function<T(const QString &)> &read)
{
    // In the order of their uuids, as every record the settle writes.
    QStringList uuids(joined.cbegin(), joined.cend());
    uuids.sort();
    QList<T> records;
    const QString select = QStringLiteral("SELECT * FROM `%1` WHERE uuid = ?").arg(T().tableName());
    for (const QString &uuid : std::as_const(uuids)) {
        if (written.contains(uuid))
            continue;
        if (const QString unfit = StoredValues::unfit(T::staticMetaObject, select, {uuid}); !unfit.isEmpty()) {
            KV_LOG(LogWarning, "OrderMoneySettler::settle",
                   "[SYNCDB] op=settleMoney table=" << T().tableName() << " uuid=" << uuid
                                                    << " status=error msg=\"a value its field cannot hold\" value=" << unfit);
            continue;
        }
        T record = read(uuid);
        if (!record.uuidValue().isEmpty())
            records << record;
    }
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
    QSet<QString> tables;
    QSet<QString> written;
    for (const QString &uuid : orders) {
        // An order staff may no longer change (paid, closed, removed) keeps
        // the money it was left with, as the flows leave it: only its row is read.
        const Order order = m_logic->orderLogic(uuid).order().result();
        if (order.uuid.isEmpty() || order.is_paid || order.is_closed || order.deleted_at != 0)
            continue;
        const OrderContent before = stored(order);
        // Without a live line there is no money to spread.
        if (std::none_of(before.items.cbegin(), before.items.cend(), [](const ReceiptItem &i) { return i.deleted_at == 0; }))
            continue;
        try {
            // A value its field cannot hold (past its range, a fraction, a
            // text) would be spread and written back as the read made it.
            if (const QString unfit = unfitValueOf(uuid); !unfit.isEmpty())
                throw TextException(QStringLiteral("a value its field cannot hold"), unfit);
            write(settled(before), before, rewrite, &tables, &written);
        } catch (const TextException &e) {
            // Only the arithmetic and the check above refuse: nothing of this order was written.
            KV_LOG(LogWarning, "OrderMoneySettler::settle",
                   "[SYNCDB] op=settleMoney order=" << uuid << " status=error msg=" << e.text()
                                                    << " desc=" << e.description());
        }
    }
    writeChange(leftOver<ReceiptItem>(rewrite.value(QStringLiteral("receipt_item")), written,
                                      [this](const QString &uuid) { return m_logic->receiptItemLogic(uuid).item().result(); }),
                m_env, &tables, &written);
    writeChange(leftOver<Order>(rewrite.value(QStringLiteral("order")), written,
                                [this](const QString &uuid) { return m_logic->orderLogic(uuid).order().result(); }),
                m_env, &tables, &written);
    return tables;
}

OrderContent OrderMoneySettler::stored(const Order &order) const
{
    const OrderLogic logic = m_logic->orderLogic(order.uuid);
    OrderContent content;
    content.order = order;
    content.receipts = logic.receipts(ReceiptTypes::full).result();
    content.items = logic.items(ReceiptTypes::full).result();
    content.recipe_changes = logic.receiptItemRecipeChange().result();
    // The spread gives a remainder to lines in the order it meets them: in
    // the order of their uuids, the same on every terminal, never in the
    // order this database happens to hold them.
    byUuid(content.receipts);
    byUuid(content.items);
    byUuid(content.recipe_changes);
    return content;
}

OrderContent OrderMoneySettler::settled(const OrderContent &stored) const
{
    OrderContent content = stored;
    reviveReceipts(content);
    retotalLines(content);
    const DiscountRule rule = ReceiptRule::of(content.order, m_env ? &m_env->discountModel : nullptr);
    if (rule.calc_type.isEmpty())
        ReceiptRule::clear(content);
    else
        ReceiptRule::spread(content, rule, m_math);
    // Every receipt names the order's catalogue discount, as the flows that set it leave them.
    for (Receipt &receipt : content.receipts) {
        if (receipt.discount_id != content.order.discount_id)
            receipt.setDiscountId(content.order.discount_id);
    }
    return content;
}

void OrderMoneySettler::retotalLines(OrderContent &content) const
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
    QHash<int, DiscountRule> rewardRules;
    for (ReceiptItem &item : content.items) {
        if (item.deleted_at != 0)
            continue;
        if (modifiers.contains(item.uuid) && !item.is_recipe_change)
            item.setIsRecipeChange(true);
        if (item.discount_id != 0) {
            if (!rewardRules.contains(item.discount_id)) {
                const Discount discount = m_logic->discountLogic(item.discount_id).discount().result();
                rewardRules.insert(item.discount_id, discount.type == QLatin1String("n_plus_one")
                                                         ? ReceiptRule::ofCatalogue(discount, 0)
                                                         : DiscountRule{});
            }
            if (const DiscountRule rule = rewardRules.value(item.discount_id); !rule.calc_type.isEmpty()) {
                priceReward(content, item, rule);
                continue;
            }
        }
        const qint64 amount = checkedAmountSum(
            truncOfProduct(qint64(item.menu_price) + item.recipe_price, item.quantity),
            item.is_recipe_change ? modifiers.value(item.uuid) : 0);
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

void OrderMoneySettler::write(const OrderContent &settled, const OrderContent &stored,
                              const QHash<QString, QSet<QString>> &rewrite, QSet<QString> *tables,
                              QSet<QString> *written) const
{
    // In the flows' order: lines, recipe changes, receipts, the order.
    writeChanged(settled.items, stored.items, rewrite.value(QStringLiteral("receipt_item")), m_env, tables, written);
    writeChanged(settled.recipe_changes, stored.recipe_changes, rewrite.value(QStringLiteral("receipt_item_recipe_change")),
                 m_env, tables, written);
    writeChanged(settled.receipts, stored.receipts, rewrite.value(QStringLiteral("receipt")), m_env, tables, written);
    writeChanged(QList<Order>{settled.order}, QList<Order>{stored.order}, rewrite.value(QStringLiteral("order")), m_env,
                 tables, written);
}
