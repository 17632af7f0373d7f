#include "rotationrepo.h"

#include "repos/ordertables.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/asyncsqlquery/sqlitestatement.h"
#include "shared/dbtuning/dbtuning.h"
#include "shared/dbtuning/immediatetransaction.h"
#include "shared/logmessage.h"
#include "shared/threadconnectionregistry.h"
#include "shared/writeorder/writeorder.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>

#include <utility>

namespace {

// The journal rows and queued calls the back office has not taken yet.
const char *const UnsentRecords = "SELECT entity_uuid FROM sync WHERE is_sync IN (0, 3)"
                                  " UNION SELECT entity_uuid FROM http_sync WHERE is_sync IN (0, 3)";

// The uuids of old orders, at most `limit` of them, none of whose records
// (OrderTables: the order, its receipts, items, payments, kitchen times, ...)
// still waits to be sent. Binds: cutoff, limit.
const QString &oldOrdersStatement()
{
    static const QString statement = [] {
        QString sql = QStringLiteral(
            "SELECT o.uuid FROM `order` o"
            " WHERE (o.is_closed = 1 OR o.deleted_at IS NOT NULL)"
            "   AND COALESCE(NULLIF(o.closed_at, 0), o.deleted_at, o.updated_at, o.created_at, 0) < ?"
            "   AND NOT EXISTS (SELECT 1 FROM shift s WHERE s.uuid = o.shift_uuid"
            "                   AND (s.closed_at IS NULL OR s.closed_at = 0))");
        for (const OrderTables::Table &table : OrderTables::tables())
            sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM `%1` WHERE %2 AND uuid IN (%3))")
                       .arg(table.name, OrderTables::belongsTo(table, QStringLiteral("o.uuid")),
                            QLatin1String(UnsentRecords));
        return sql + QStringLiteral(" LIMIT ?");
    }();
    return statement;
}

// Deletes the records of an order's tables whose order is gone (a late reply
// about an order removed here, a record whose order was purged before it
// came), once they are as old as a purged order and nothing of them waits
// to be sent. The tables a removal keeps have their own purge. Returns the
// rows deleted.
int forgetOrphans(qint64 cutoff)
{
    ImmediateTransaction transaction(ThreadConnectionRegistry::instance()->database());
    int removed = 0;
    for (const OrderTables::Table &table : OrderTables::tables()) {
        if (table.keptByRemoval || table.name == QLatin1String("order"))
            continue;
        const QSqlQuery query = AsyncSQLQuery::execSync(
            QStringLiteral("DELETE FROM `%1` WHERE NOT (%2) AND COALESCE(updated_at, created_at, 0) < ?"
                           " AND uuid NOT IN (%3)")
                .arg(table.name, OrderTables::belongsTo(table, QStringLiteral("SELECT uuid FROM `order`")),
                     QLatin1String(UnsentRecords)),
            false, {cutoff});
        removed += query.numRowsAffected();
    }
    transaction.commit();
    return removed;
}

QVariantList oldOrders(qint64 cutoff, int limit)
{
    QSqlQuery query = AsyncSQLQuery::execSync(oldOrdersStatement(), false, {cutoff, limit});
    QVariantList uuids;
    while (query.next())
        uuids << query.value(0);
    return uuids;
}

void deleteOrders(const QVariantList &uuids)
{
    const QString marks = SqliteStatement::placeholders(uuids.size());
    ImmediateTransaction transaction(ThreadConnectionRegistry::instance()->database());
    for (const OrderTables::Table &table : OrderTables::tables())
        AsyncSQLQuery::execSync(OrderTables::deleteStatement(table, uuids.size()), false, uuids);
    // Whether a call about the order ever reached the back office is asked
    // only while the order is here.
    AsyncSQLQuery::execSync(QStringLiteral("DELETE FROM http_sent_record WHERE entity_uuid IN (%1)").arg(marks), false,
                            uuids);
    transaction.commit();
}

// The marks of records removed by hand before `cutoff`, as old as the orders
// purged, and whether a call about such an order ever reached the back
// office. A back office's reply or a peer's copy that old is not waited for.
int forgetOldRemovals(qint64 cutoff)
{
    ImmediateTransaction transaction(ThreadConnectionRegistry::instance()->database());
    AsyncSQLQuery::execSync(QStringLiteral("DELETE FROM http_sent_record WHERE entity_uuid IN (SELECT uuid FROM "
                                           "removed_record WHERE name = 'order' AND removed_at < ?)"),
                            false, {cutoff});
    const QSqlQuery marks =
        AsyncSQLQuery::execSync(QStringLiteral("DELETE FROM removed_record WHERE removed_at < ?"), false, {cutoff});
    const int forgotten = marks.numRowsAffected();
    transaction.commit();
    return forgotten;
}

} // namespace

QFuture<int> RotationRepo::removeOldOrders(int days, int batchSize, const std::atomic_bool *stop)
{
    return AsyncSQLQuery::run([days, batchSize, stop] {
        if (days < 1)
            return 0;
        const qint64 cutoff = QDateTime::currentSecsSinceEpoch() - qint64(days) * 86400;
        const int limit = qBound(1, batchSize, 5000);
        const auto stopped = [stop] { return stop && stop->load(); };
        int removed = 0;
        for (;;) {
            // Each batch is read and removed in a turn of its own in the write
            // order: flows go on between batches, and a batch never removes an
            // order a flow has just written. A stop ends the purge between
            // batches (also one that came while the batch waited for its
            // turn); the orders left wait for the next pass.
            QFuture<int> turn = WriteOrder::instance().submit([cutoff, limit, stopped] {
                if (stopped())
                    return -1;
                const QVariantList batch = oldOrders(cutoff, limit);
                if (!batch.isEmpty())
                    deleteOrders(batch);
                return int(batch.size());
            });
            turn.waitForFinished();
            const int count = turn.isCanceled() ? -1 : turn.result(); // cancelled: the process is ending
            removed += qMax(count, 0);
            if (count < 0 || stopped()) {
                KV_LOG(LogInfo, "RotationRepo::removeOldOrders",
                       "[ROTATIONDB] op=remove step=order status=stopped removed=" << removed);
                return removed;
            }
            if (count < limit)
                break;
        }
        // What the orders leave behind goes after them, each in a turn of its own.
        for (const auto &[step, forget] :
             {std::pair{"orphan", &forgetOrphans}, std::pair{"removed_record", &forgetOldRemovals}}) {
            QFuture<int> turn = WriteOrder::instance().submit([cutoff, stopped, forget = forget] {
                return stopped() ? 0 : forget(cutoff);
            });
            turn.waitForFinished();
            if (!turn.isCanceled() && turn.result() > 0)
                KV_LOG(LogInfo, "RotationRepo::removeOldOrders",
                       "[ROTATIONDB] op=remove step=" << step << " status=ok removed=" << turn.result());
        }
        return removed;
    });
}

QFuture<int> RotationRepo::removeOrphanMaxLogs()
{
    return AsyncSQLQuery::run([] {
        QFuture<int> turn = WriteOrder::instance().submit([] {
            QSqlQuery query = AsyncSQLQuery::execSync(
                QStringLiteral("DELETE FROM max_logs WHERE order_uuid NOT IN (SELECT uuid FROM `order`)"), false);
            return query.numRowsAffected();
        });
        turn.waitForFinished();
        return turn.isCanceled() ? 0 : turn.result();
    });
}

QFuture<bool> RotationRepo::compact(int minFreePages, int minPercent, bool logs)
{
    return AsyncSQLQuery::run([minFreePages, minPercent, logs] {
        const QString label = logs ? QStringLiteral("logs") : QStringLiteral("point");
        const auto pragma = [logs](const char *name) {
            QSqlQuery query = AsyncSQLQuery::execSync(QStringLiteral("PRAGMA %1").arg(QLatin1String(name)), logs);
            return query.next() ? query.value(0).toLongLong() : 0;
        };
        const qint64 pages = pragma("page_count");
        const qint64 free = pragma("freelist_count");
        if (free < minFreePages || free * 100 < qint64(minPercent) * pages) {
            KV_LOG(LogDebug, "RotationRepo::compact",
                   "[ROTATIONDB] op=compact db=" << label << " status=skipped pages=" << pages << " free=" << free);
            return false;
        }
        KV_LOG(LogDebug, "RotationRepo::compact",
               "[ROTATIONDB] op=compact db=" << label << " status=start pages=" << pages << " free=" << free);
        AsyncSQLQuery::execSync(QStringLiteral("VACUUM"), logs);
        ThreadConnectionRegistry *registry = ThreadConnectionRegistry::instance();
        DbTuning::checkpoint(logs ? registry->logDatabase() : registry->database(), label);
        KV_LOG(LogInfo, "RotationRepo::compact",
               "[ROTATIONDB] op=compact db=" << label << " status=ok pages=" << pages << " free=" << free);
        return true;
    });
}
