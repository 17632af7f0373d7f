#include "logretention.h"

#include "shared/dbexception.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

constexpr int AgeBatch = 20000;

// Runs one statement with its values bound; the rows it changed.
int run(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw DBException(query.lastError());
    for (const QVariant &bind : binds)
        query.addBindValue(bind);
    if (!query.exec())
        throw DBException(query.lastError());
    return query.numRowsAffected();
}

} // namespace

qint64 LogRetention::rowCount(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM logs")) || !query.next())
        throw DBException(query.lastError());
    return query.value(0).toLongLong();
}

int LogRetention::removeOld(const QSqlDatabase &db, int days, int keepLevel)
{
    if (days < 1)
        return 0;
    const qint64 cutoff = QDateTime::currentSecsSinceEpoch() - qint64(days) * 86400;
    int removed = 0;
    for (;;) {
        const int batch = run(db,
                              QStringLiteral("DELETE FROM logs WHERE id IN (SELECT id FROM logs WHERE created_at < ? "
                                             "AND (is_sync = 1 OR level < ?) LIMIT ?)"),
                              {cutoff, keepLevel, AgeBatch});
        removed += batch;
        if (batch < AgeBatch)
            return removed;
    }
}

qint64 LogRetention::trim(const QSqlDatabase &db, qint64 maxRows, int keepLevel)
{
    const qint64 rows = rowCount(db);
    if (rows <= maxRows)
        return rows;
    return rows - removeOldest(db, std::min<qint64>(rows - trimTarget(maxRows), TrimBatch), keepLevel);
}

qint64 LogRetention::removeOldest(const QSqlDatabase &db, qint64 count, int keepLevel, qint64 *unsentDropped)
{
    qint64 removed = run(db,
                         QStringLiteral("DELETE FROM logs WHERE id IN (SELECT id FROM logs WHERE is_sync = 1 "
                                        "OR level < ? ORDER BY id LIMIT ?)"),
                         {keepLevel, count});
    const qint64 unsent =
        removed < count
            ? run(db, QStringLiteral("DELETE FROM logs WHERE id IN (SELECT id FROM logs ORDER BY id LIMIT ?)"),
                  {count - removed})
            : 0;
    if (unsentDropped)
        *unsentDropped = unsent;
    return removed + unsent;
}

qint64 LogRetention::prune(const QSqlDatabase &db, int days, int keepLevel, qint64 maxRows)
{
    const qint64 removed = removeOld(db, days, keepLevel);
    const qint64 before = rowCount(db);
    qint64 rows = before;
    while (rows > maxRows)
        rows = trim(db, maxRows, keepLevel);
    return removed + before - rows;
}
