#include "entityrepo.h"

#include "repos/ordertables.h"
#include "shared/asyncsqlquery/sqlitestatement.h"
#include "shared/dbexception.h"

#include <QSqlQuery>

namespace {

// One row's INSERT: "INSERT INTO `table` (a, b) VALUES (?,?);". Prepared once
// and run for every entity of a list.
QString statement(const QString &table, const QStringList &columns)
{
    return QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3);")
        .arg(table, columns.join(QStringLiteral(", ")), SqliteStatement::placeholders(columns.size()));
}

// Takes back what the list wrote. The caller's failure is the one to report:
// an error here (logged by execSync) is not allowed to replace it, e.g. when the
// database has already rolled the whole transaction back by itself.
void undoSavepoint()
{
    for (const QString &sql : {QStringLiteral("ROLLBACK TO entity_repo"), QStringLiteral("RELEASE entity_repo")}) {
        try {
            AsyncSQLQuery::execSync(sql, false);
        } catch (const DBException &) {
        }
    }
}

} // namespace

void EntityRepo::writeSync(const QString &table, const QStringList &columns,
                           const QList<QVariantList> &rows)
{
    writeEachSync(table, columns, rows.size(), [&rows](qsizetype i) { return rows.at(i); });
}

void EntityRepo::writeEachSync(const QString &table, const QStringList &columns, qsizetype count,
                               const std::function<QVariantList(qsizetype)> &rowAt)
{
    const QString sql = statement(table, columns);
    if (count <= 1) {
        if (count == 1)
            AsyncSQLQuery::execSync(sql, false, rowAt(0));
        return;
    }
    // One execution per row of one prepared statement (a statement of many rows
    // costs SQLite far more to parse than the rows cost to run); a savepoint
    // keeps the list atomic, inside or outside a transaction the caller may
    // have begun.
    // A RELEASE that fails (outside a transaction it is the commit, which a
    // deferred constraint can refuse) is taken back like a failed row, so the
    // thread is never left inside a transaction nobody will end.
    AsyncSQLQuery::execSync(QStringLiteral("SAVEPOINT entity_repo"), false);
    try {
        SqliteStatement insert(sql, false);
        for (qsizetype i = 0; i < count; ++i)
            insert.exec(rowAt(i));
        AsyncSQLQuery::execSync(QStringLiteral("RELEASE entity_repo"), false);
    } catch (...) {
        undoSavepoint();
        throw;
    }
}

QFuture<void> EntityRepo::write(const QString &table, const QStringList &columns,
                                QList<QVariantList> rows)
{
    return AsyncSQLQuery::run([table, columns, rows = std::move(rows)] { writeSync(table, columns, rows); });
}

QHash<QString, qint64> EntityRepo::storedVersions(const QString &table, const QStringList &uuids)
{
    // A few hundred keys a statement keeps it far below SQLite's bound on values.
    constexpr qsizetype Chunk = 500;
    QHash<QString, qint64> stored;
    for (qsizetype from = 0; from < uuids.size(); from += Chunk) {
        const QStringList part = uuids.mid(from, Chunk);
        const QString sql = QStringLiteral("SELECT uuid, updated_at FROM `%1` WHERE uuid IN (%2)")
                                .arg(table, SqliteStatement::placeholders(part.size()));
        QSqlQuery query = AsyncSQLQuery::execSync(sql, false, QVariantList(part.cbegin(), part.cend()), true);
        while (query.next())
            stored.insert(query.value(0).toString(), query.value(1).toLongLong());
    }
    return stored;
}

QFuture<void> EntityRepo::deleteOrderWithContent(const QString &orderUuid)
{
    return AsyncSQLQuery::run([orderUuid] {
        for (const OrderTables::Table &table : OrderTables::tables()) {
            if (!table.keptByRemoval)
                AsyncSQLQuery::execSync(OrderTables::deleteStatement(table, 1), false, {orderUuid});
        }
    });
}
