#include "dbtuning.h"

#include "shared/logmessage.h"
#include "shared/threadconnectionregistry.h"

#include <QSqlQuery>
#include <QVariant>

namespace DbTuning {

void applyPragmas(const QSqlDatabase &db)
{
    if (!db.isOpen()) {
        KV_LOG(LogWarning, "DbTuning::applyPragmas",
               "[DB] op=applyPragmas status=skipped reason=notOpen conn=" << db.connectionName());
        return;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        KV_LOG(LogWarning, "DbTuning::applyPragmas",
               "[DB] op=applyPragmas status=error pragma=journal_mode conn="
                   << db.connectionName() << " err=" << query.lastError().text().trimmed());
        return;
    }
    const QString mode = query.next() ? query.value(0).toString() : QString();
    KV_LOG(LogInfo, "DbTuning::applyPragmas",
           "[DB] op=applyPragmas status=ok conn=" << db.connectionName() << " journalMode=" << mode);
}

QSqlError beginImmediate(const QSqlDatabase &db)
{
    if (ThreadConnectionRegistry::isMainThread())
        return {};
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return {};
    const QSqlError error = query.lastError();
    KV_LOG(LogWarning, "DbTuning::beginImmediate",
           "[DB] op=beginImmediate status=error conn=" << db.connectionName()
                                                       << " err=" << error.text().trimmed());
    return error;
}

void checkpoint(const QSqlDatabase &db, const QString &label)
{
    if (!db.isOpen()) {
        KV_LOG(LogWarning, "DbTuning::checkpoint",
               "[DB] op=checkpoint db=" << label << " status=skipped reason=notOpen");
        return;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"))) {
        KV_LOG(LogWarning, "DbTuning::checkpoint",
               "[DB] op=checkpoint db=" << label
                                        << " status=error err=" << query.lastError().text().trimmed());
        return;
    }
    KV_LOG(LogInfo, "DbTuning::checkpoint", "[DB] op=checkpoint db=" << label << " status=ok");
}

} // namespace DbTuning
