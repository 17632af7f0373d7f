/*
 * Joins two JSON versions of an order-money row and collects, under one mutex, the uuids of
 * records named and of records joined. Rows are compared through joinRows or noteLacking while a
 * merge runs; settle then drains both collections, resolves them to orders and hands these to
 * OrderMoneySettler. After an undone merge, clear keeps its names out of the next settle.
 */
#include "ordermoneymerge.h"

#include "logic/logicservice.h"
#include "services/mathcore/mathcoreservice.h"
#include "services/syncdb/shared/moneyjoin.h"
#include "services/syncdb/shared/ordermoneysettler.h"

#include <QMutexLocker>

namespace {

// The join of two rows through the entity of their table: the columns the
// join changed are set in `winner`.
template <typename T>
bool joinAs(QJsonObject &winner, const QJsonObject &loser)
{
    T into;
    into.fromJson(winner);
    T from;
    from.fromJson(loser);
    // Taken from the parsed entity rather than from `winner`, so a value that only the parse
    // rewrites does not count as changed by the join.
    const QJsonObject before = into.toJson();
    if (!MoneyJoin::join(into, from))
        return false;
    const QJsonObject after = into.toJson();
    bool changed = false;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        if (before.value(it.key()) == it.value())
            continue;
        winner.insert(it.key(), it.value());
        changed = true;
    }
    return changed;
}

// Whether the settled order row `written` that won over the unsettled
// `stored` drops the rule the stored lines were spread with (MoneyJoin).
bool dropsRule(const QJsonObject &written, const QJsonObject &stored)
{
    Order winner;
    winner.fromJson(written);
    Order before;
    before.fromJson(stored);
    return MoneyJoin::dropsRule(winner, before);
}

// The join of two rows of `table` (see joinAs); false for a table without one.
bool joinOf(const QString &table, QJsonObject &winner, const QJsonObject &loser)
{
    if (table == QLatin1String("order"))
        return joinAs<Order>(winner, loser);
    if (table == QLatin1String("receipt"))
        return joinAs<Receipt>(winner, loser);
    if (table == QLatin1String("receipt_item"))
        return joinAs<ReceiptItem>(winner, loser);
    // A row of receipt_item_recipe_change ends here: it can be named for a settle, but its two
    // versions are never joined.
    return false;
}

} // namespace

OrderMoneyMerge::OrderMoneyMerge(AppEnv *env, LogicService *logic) : m_env(env), m_logic(logic)
{
    if (!m_logic) {
        m_ownLogic = std::make_unique<LogicService>(env);
        m_logic = m_ownLogic.get();
    }
    // Built last because it takes `m_logic`, which by now points at the caller's service or at the
    // own one.
    m_math = std::make_unique<MathCoreService>(env, m_logic);
}

OrderMoneyMerge::~OrderMoneyMerge() = default;

bool OrderMoneyMerge::covers(const QString &table)
{
    return OrderMoneySettler::holdsMoney(table);
}

void OrderMoneyMerge::name(const QString &table, const QString &uuid)
{
    if (!covers(table) || uuid.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    m_named[table].insert(uuid);
}

void OrderMoneyMerge::name(const QString &table, const QSet<QString> &uuids)
{
    if (!covers(table) || uuids.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    m_named[table] += uuids;
}

void OrderMoneyMerge::joined(const QString &table, const QString &uuid)
{
    QMutexLocker lock(&m_mutex);
    m_joined[table].insert(uuid);
}

void OrderMoneyMerge::joined(const QString &table, const QStringList &uuids)
{
    // Indexing `m_joined` with an empty list would still create the table's entry, and pending
    // would then report work.
    if (uuids.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    m_joined[table] += QSet<QString>(uuids.cbegin(), uuids.cend());
}

QSet<QString> OrderMoneyMerge::joinedRecords(const QString &table) const
{
    QMutexLocker lock(&m_mutex);
    return m_joined.value(table);
}

bool OrderMoneyMerge::joinRows(const QString &table, QJsonObject &winner, const QJsonObject &loser)
{
    if (loser.isEmpty())
        return false;
    const bool changed = joinOf(table, winner, loser);
    // A paid winner may take nothing from an unpaid loser and yet hold another rule: the record is
    // noted for rewriting, while the result stays false because `winner` is unchanged.
    if (changed || (table == QLatin1String("order") && dropsRule(winner, loser)))
        joined(table, winner.value(QLatin1String("uuid")).toString());
    return changed;
}

bool OrderMoneyMerge::noteLacking(const QString &table, const QJsonObject &row, const QJsonObject &kept)
{
    if (row.isEmpty() || kept.isEmpty())
        return false;
    // The sender's version joined with the one kept here: a change means it lacks something.
    QJsonObject sent = row;
    // The roles are reversed on a copy: with `kept` removed at 5 and `row` at 0, the copy takes
    // the 5, which shows the sender lacks the removal. Neither argument changes.
    const bool lacking = joinOf(table, sent, kept);
    if (lacking)
        joined(table, kept.value(QLatin1String("uuid")).toString());
    return lacking;
}

bool OrderMoneyMerge::pending() const
{
    QMutexLocker lock(&m_mutex);
    return !m_named.isEmpty() || !m_joined.isEmpty();
}

QSet<QString> OrderMoneyMerge::settle()
{
    QHash<QString, QSet<QString>> named;
    QHash<QString, QSet<QString>> joined;
    {
        QMutexLocker lock(&m_mutex);
        // Both sets are emptied before any query runs, so the lock is not held during database
        // work and a settle that throws leaves no names behind.
        named = std::exchange(m_named, {});
        joined = std::exchange(m_joined, {});
    }
    // A joined record names its order too.
    for (auto it = joined.cbegin(); it != joined.cend(); ++it)
        named[it.key()] += it.value();
    const QStringList orders = OrderMoneySettler::ordersOf(named);
    // Joined records go on even when no order was found for them, since the settler also writes
    // joined records outside any settled order.
    if (orders.isEmpty() && joined.isEmpty())
        return {};
    return OrderMoneySettler(m_env, m_logic, *m_math).settle(orders, joined);
}

void OrderMoneyMerge::clear()
{
    QMutexLocker lock(&m_mutex);
    m_named.clear();
    m_joined.clear();
}
