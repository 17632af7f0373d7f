#include "rotationrepo.h"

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

namespace {

// The uuids of old orders, at most `limit` of them. Binds: cutoff, limit.
const char *const OldOrdersSql =
    "SELECT o.uuid FROM `order` o"
    " WHERE (o.is_closed = 1 OR o.deleted_at IS NOT NULL)"
    "   AND COALESCE(NULLIF(o.closed_at, 0), o.deleted_at, o.updated_at, o.created_at, 0) < ?"
    "   AND NOT EXISTS (SELECT 1 FROM shift s WHERE s.uuid = o.shift_uuid"
    "                   AND (s.closed_at IS NULL OR s.closed_at = 0))"
    "   AND o.uuid NOT IN (SELECT entity_uuid FROM sync WHERE is_sync IN (0, 3)"
    "                      UNION SELECT entity_uuid FROM http_sync WHERE is_sync IN (0, 3))"
    "   AND NOT EXISTS (SELECT 1 FROM receipt r WHERE r.order_uuid = o.uuid"
    "        AND (r.uuid IN (SELECT entity_uuid FROM sync WHERE is_sync IN (0, 3)"
    "                        UNION SELECT entity_uuid FROM http_sync WHERE is_sync IN (0, 3))"
    "             OR EXISTS (SELECT 1 FROM receipt_item ri WHERE ri.receipt_uuid = r.uuid"
    "                  AND ri.uuid IN (SELECT entity_uuid FROM sync WHERE is_sync IN (0, 3)"
    "                                  UNION SELECT entity_uuid FROM http_sync WHERE is_sync IN (0, 3)))))"
    " LIMIT ?";

// What goes with a batch of orders, children first; %1 is the batch's
// placeholders, each statement binds the batch once.
const char *const OrderContentSql[] = {
    "DELETE FROM receipt_item_recipe_change WHERE receipt_item_uuid IN (SELECT ri.uuid FROM receipt_item ri"
    " JOIN receipt r ON ri.receipt_uuid = r.uuid WHERE r.order_uuid IN (%1))",
    "DELETE FROM receipt_item_status_at WHERE receipt_item_uuid IN (SELECT ri.uuid FROM receipt_item ri"
    " JOIN receipt r ON ri.receipt_uuid = r.uuid WHERE r.order_uuid IN (%1))",
    "DELETE FROM receipt_item WHERE receipt_uuid IN (SELECT uuid FROM receipt WHERE order_uuid IN (%1))",
    "DELETE FROM receipt_payment WHERE receipt_uuid IN (SELECT uuid FROM receipt WHERE order_uuid IN (%1))",
    "DELETE FROM receipt_fiscal WHERE receipt_uuid IN (SELECT uuid FROM receipt WHERE order_uuid IN (%1))",
    "DELETE FROM receipt WHERE order_uuid IN (%1)",
    "DELETE FROM order_delivery WHERE order_uuid IN (%1)",
    "DELETE FROM max_logs WHERE order_uuid IN (%1)",
    "DELETE FROM `order` WHERE uuid IN (%1)",
};

QVariantList oldOrders(qint64 cutoff, int limit)
{
    QSqlQuery query = AsyncSQLQuery::execSync(QString::fromLatin1(OldOrdersSql), false, {cutoff, limit});
    QVariantList uuids;
    while (query.next())
        uuids << query.value(0);
    return uuids;
}

void deleteOrders(const QVariantList &uuids)
{
    const QString marks = SqliteStatement::placeholders(uuids.size());
    ImmediateTransaction transaction(ThreadConnectionRegistry::instance()->database());
    for (const char *sql : OrderContentSql)
        AsyncSQLQuery::execSync(QString::fromLatin1(sql).arg(marks), false, uuids);
    transaction.commit();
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
                return removed;
        }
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
