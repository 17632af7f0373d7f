#include "removalmarks.h"

#include "repos/ordertables.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/dbexception.h"
#include "shared/recordturn.h"
#include "shared/textexception.h"

#include <QVariant>

#include <algorithm>

bool RemovalMarks::applies(const QString &table)
{
    const QList<OrderTables::Table> &tables = OrderTables::tables();
    return std::any_of(tables.begin(), tables.end(), [&table](const OrderTables::Table &orderTable) {
        return orderTable.name == table && !orderTable.keptByRemoval;
    });
}

QFuture<void> RemovalMarks::markOrder(const RecordTurn &turn, qint64 removedAt)
{
    return AsyncSQLQuery::run([orderUuid = turn.key(), removedAt] {
        if (orderUuid.isEmpty())
            throw TextException(QStringLiteral("Запись сейчас отправляется"),
                                QStringLiteral("A removal ran without the record's turn"));
        for (const OrderTables::Table &table : OrderTables::tables()) {
            if (!applies(table.name))
                continue;
            // A record removed again keeps the later of its two removals.
            AsyncSQLQuery::execSync(
                QStringLiteral("INSERT INTO removed_record (name, uuid, removed_at) SELECT ?, x.uuid, "
                               "MAX(?, COALESCE(CAST(x.updated_at AS INTEGER), 0)) FROM (%1) x WHERE x.uuid IS NOT NULL "
                               "ON CONFLICT(name, uuid) DO UPDATE SET removed_at = MAX(removed_at, excluded.removed_at)")
                    .arg(OrderTables::recordsStatement(table, 1)),
                false, {table.name, removedAt, orderUuid});
        }
    });
}

RemovalMarks::RemovalMarks(const QSqlDatabase &db, const QString &table) : m_lookup(db), m_table(table)
{
    QSqlQuery any(db);
    any.prepare(QStringLiteral("SELECT 1 FROM removed_record WHERE name = ? LIMIT 1"));
    any.addBindValue(table);
    if (!any.exec())
        throw DBException(any.lastError());
    m_any = any.next();
    if (m_any && !m_lookup.prepare(QStringLiteral("SELECT removed_at FROM removed_record WHERE name = ? AND uuid = ?")))
        throw DBException(m_lookup.lastError());
}

bool RemovalMarks::outdated(const QString &uuid, qint64 updatedAt)
{
    if (!m_any || uuid.isEmpty())
        return false;
    m_lookup.bindValue(0, m_table);
    m_lookup.bindValue(1, uuid);
    if (!m_lookup.exec())
        throw DBException(m_lookup.lastError());
    const bool outdated = m_lookup.next() && updatedAt <= m_lookup.value(0).toLongLong();
    m_lookup.finish();
    return outdated;
}
