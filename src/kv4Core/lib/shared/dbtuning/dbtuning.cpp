#include "dbtuning.h"

#include "shared/asyncsqlquery/statementstop.h"
#include "shared/logmessage.h"
#include "shared/threadconnectionregistry.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <atomic>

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

namespace {

std::atomic<int> g_writeWaitMs{60000};

} // namespace

int setWriteWaitMs(int ms)
{
    return g_writeWaitMs.exchange(ms);
}

int writeWaitMs()
{
    return g_writeWaitMs.load();
}

bool isBusy(const QSqlError &error)
{
    // SQLITE_BUSY and SQLITE_LOCKED with their extended codes.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 5 || code == 6;
}

QSqlError beginImmediate(const QSqlDatabase &db)
{
    if (ThreadConnectionRegistry::isMainThread())
        return {};
    return beginImmediateWaiting(db);
}

QSqlError beginImmediateWaiting(const QSqlDatabase &db)
{
    QElapsedTimer waited;
    waited.start();
    QSqlQuery query(db);
    int tries = 0;
    while (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        ++tries;
        const QSqlError error = query.lastError();
        // A stop of this thread's work ends the wait too.
        if (!isBusy(error) || waited.elapsed() >= writeWaitMs() || StatementStop::requested()) {
            KV_LOG(LogWarning, "DbTuning::beginImmediate",
                   "[DB] op=beginImmediate status=error conn=" << db.connectionName() << " err="
                                                               << error.text().trimmed() << " tries=" << tries
                                                               << " waitedMs=" << waited.elapsed());
            return error;
        }
        QThread::msleep(1);
    }
    if (tries > 0)
        KV_LOG(LogInfo, "DbTuning::beginImmediate",
               "[DB] op=beginImmediate status=ok conn=" << db.connectionName() << " tries=" << tries + 1
                                                        << " waitedMs=" << waited.elapsed());
    return {};
}

Folded fold(const QSqlDatabase &db, int waitMs, QSqlError *error)
{
    QSqlQuery query(db);
    const int previous = query.exec(QStringLiteral("PRAGMA busy_timeout")) && query.next() ? query.value(0).toInt() : -1;
    query.finish();
    const auto waitFor = [&db](int ms) {
        QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(std::max(ms, 0)));
    };
    waitFor(waitMs);
    Folded result = Folded::Emptied;
    if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"))) {
        result = Folded::Failed;
        if (error)
            *error = query.lastError();
    } else if (query.next() && query.value(0).toInt() != 0) {
        // The first column is 1 when a reader or a writer kept it from ending.
        result = Folded::Busy;
    }
    query.finish();
    if (previous >= 0)
        waitFor(previous);
    return result;
}

void checkpoint(const QSqlDatabase &db, const QString &label)
{
    if (!db.isOpen()) {
        KV_LOG(LogWarning, "DbTuning::checkpoint",
               "[DB] op=checkpoint db=" << label << " status=skipped reason=notOpen");
        return;
    }
    QSqlError error;
    switch (fold(db, CheckpointWaitMs, &error)) {
    case Folded::Failed:
        KV_LOG(LogWarning, "DbTuning::checkpoint",
               "[DB] op=checkpoint db=" << label << " status=error err=" << error.text().trimmed());
        return;
    case Folded::Busy:
        KV_LOG(LogWarning, "DbTuning::checkpoint",
               "[DB] op=checkpoint db=" << label << " status=busy waitedMs=" << CheckpointWaitMs);
        return;
    case Folded::Emptied:
        break;
    }
    KV_LOG(LogInfo, "DbTuning::checkpoint", "[DB] op=checkpoint db=" << label << " status=ok");
}

} // namespace DbTuning
