#include "syncmodel.h"

#include "entities/syncentity.h"
#include "repos/syncrepo.h"
#include "repos/versionclock.h"
#include "services/syncdb/shared/synctables.h"
#include "services/syncdb/shared/versionorder.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/asyncsqlquery/sqlitestatement.h"
#include "shared/dbtuning/aftercommit.h"
#include "shared/textexception.h"
#include "shared/logmessage.h"
#include "shared/writeorder/writeorder.h"

#include <QElapsedTimer>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include <optional>

SyncModel::SyncModel(std::function<int()> currentUserId, QObject *parent)
    : EntityModel(parent), m_currentUserId(std::move(currentUserId))
{
    qRegisterMetaType<Sync>();
    qRegisterMetaType<QList<Sync>>();
}

SyncModel::~SyncModel()
{
    // Steps of journal work still on the pool leave the model alone from now on.
    m_alive.end();
}

int SyncModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_unsyncedCount;
}

QVariant SyncModel::data(const QModelIndex &, int) const
{
    return {};
}

Sync SyncModel::newRow(const QString &entityUuid, const QString &name, const QJsonObject &body) const
{
    Sync row;
    row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.entity_uuid = entityUuid;
    row.name = name;
    row.body = body;
    // The second of the change as its record tells it: a versioned record's
    // stamp, else the version clock's (within a change, the second it began),
    // so a flow that crossed a second journals the version it wrote.
    const qint64 version =
        VersionOrder::applies(name) ? body.value(QLatin1String("updated_at")).toVariant().toLongLong() : 0;
    row.updated_at = version > 0 ? version : VersionClock::now();
    row.updated_by = m_currentUserId ? m_currentUserId() : 0;
    return row;
}

bool SyncModel::journalsWhole(const QString &table)
{
    return VersionOrder::applies(table);
}

QJsonObject SyncModel::wholeBody(const QString &table, const QJsonObject &whole, const QJsonObject &changed)
{
    return VersionOrder::journalBody(table, whole, changed);
}

VoidFuture SyncModel::insert(SyncEntity *entity, bool silent)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    const Sync row = newRow(entity->uuid, entity->tableName(), entity->toJson());
    return journal({row}, silent ? Announce::No : Announce::Yes,
                   "SyncModel::insert::<lambda_2>::operator ()");
}

VoidFuture SyncModel::insert(const QList<Sync> &rows)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    return journal(rows, Announce::No, "SyncModel::insert::<lambda_2>::operator ()");
}

VoidFuture SyncModel::insertKept(const QList<Sync> &rows)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    return journal(rows, Announce::No, "SyncModel::insertKept", Into::SyncKept);
}

VoidFuture SyncModel::insertMqttSyncs(const QList<Sync> &rows)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    return journal(rows, Announce::No, "SyncModel::insertMqttSyncs::<lambda_2>::operator ()");
}

VoidFuture SyncModel::insertHttpSyncs(const QList<Sync> &rows)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    return journal(rows, Announce::No, "SyncModel::insertHttpSyncs::<lambda_2>::operator ()", Into::HttpSync);
}

namespace {

// The rows journalled on this thread while it holds, with whether each batch
// is to be announced.
struct HeldRows
{
    const SyncModel *model = nullptr;
    QList<std::pair<QList<Sync>, bool>> batches;
};
thread_local HeldRows t_held;

} // namespace

VoidFuture SyncModel::journal(const QList<Sync> &rows, Announce announce, const char *function, Into into)
{
    return AsyncSQLQuery::startThen(
        [rows, into] {
            switch (into) {
            case Into::SyncKept: return SyncRepo::insertKept(rows);
            case Into::HttpSync: return SyncRepo::insertHttpSync(rows);
            case Into::Sync: break;
            }
            return SyncRepo::insert(rows);
        },
                                    [this, written = announceWritten(rows, announce), function](VoidFuture done) {
                                        return failLogged(done.then(written), function, "save");
                                    });
}

std::function<void()> SyncModel::announceWritten(const QList<Sync> &rows, Announce announce)
{
    // Built while the model lives; run after the write, perhaps after the model is gone.
    return [model = this, count = countStep(), alive = m_alive.ref(), rows, announce] {
        // A thread holding for this model is inside a flow that keeps the model alive.
        if (t_held.model == model) {
            t_held.batches.append({rows, announce == Announce::Yes});
            return;
        }
        // Counted, then announced, once the rows are stored for good.
        afterCommit([model, count, alive, rows, announce] {
            count();
            if (announce == Announce::Yes)
                alive.ifAlive([&] { emit model->inserted(rows); });
        });
    };
}

void SyncModel::holdAnnouncements()
{
    t_held = HeldRows{this, {}};
}

void SyncModel::releaseHeld()
{
    if (t_held.model != this)
        return;
    const HeldRows held = std::exchange(t_held, HeldRows{});
    // Whatever the transaction changed in the journals (rows added, a
    // record's rows dropped) is counted before anything is announced.
    countStep()();
    for (const auto &[rows, announce] : held.batches) {
        if (announce)
            emit inserted(rows);
    }
}

void SyncModel::dropHeld()
{
    if (t_held.model == this)
        t_held = HeldRows{};
}

QString SyncModel::unsentStatement(const QString &journal)
{
    const QString table = journal == QLatin1String("http_sync") ? QStringLiteral("http_sync") : QStringLiteral("sync");
    return QStringLiteral("SELECT * FROM %1 WHERE is_sync = 0 ORDER BY id LIMIT ?").arg(table);
}

QString SyncModel::unsentAfterStatement()
{
    return QStringLiteral("SELECT * FROM sync WHERE is_sync = 0 AND id > ? ORDER BY id LIMIT ?");
}

QString SyncModel::heldForPeersAfterStatement()
{
    // Every row the back office has not taken: unsent, held (refused for its
    // size, retried from here) and kept.
    return QStringLiteral("SELECT * FROM sync WHERE is_sync IN (%1, %2, %3, %4) AND id > ? ORDER BY id LIMIT ?")
        .arg(int(SyncRepo::Unsent))
        .arg(int(SyncRepo::Held))
        .arg(int(SyncRepo::Kept))
        .arg(int(SyncRepo::PeerKept));
}

QString SyncModel::nextStatement(const QString &journal, qint64 heldAfter)
{
    const QString table = journal == QLatin1String("http_sync") ? QStringLiteral("http_sync") : QStringLiteral("sync");
    if (heldAfter == NoRetry) {
        // Binds: the id after which rows are read, the limit. The rows waiting
        // behind a held row of their record carry a mark (SyncBehindHeldMigration)
        // and stay out of the index read here: the first rows are found at once,
        // however many rows wait behind held ones.
        return QStringLiteral("SELECT * FROM %1 INDEXED BY %1_unsent_clear WHERE is_sync = %2 AND behind_held = 0 "
                              "AND id > ? ORDER BY id LIMIT ?")
            .arg(table)
            .arg(int(SyncRepo::Unsent));
    }
    // Binds: the id after which held rows are read, the last id of a held row
    // tried in this retry that holds up the later held rows of its record, the
    // limit. The held row before a row is looked up by its record in one step
    // (SyncRecordIndexMigration); only the rows chosen are read from the table.
    return QStringLiteral("SELECT * FROM %1 WHERE id IN (SELECT s.id FROM %1 s WHERE s.is_sync = %2 AND s.id > ? "
                          "AND NOT EXISTS (SELECT 1 FROM %1 h WHERE h.name = s.name AND h.entity_uuid = s.entity_uuid "
                          "AND h.is_sync = %2 AND h.id < s.id AND h.id <= ?) ORDER BY s.id LIMIT ?) ORDER BY id")
        .arg(table)
        .arg(int(SyncRepo::Held));
}

QVariantList SyncModel::nextBinds(int limit, qint64 heldAfter, qint64 readAfter)
{
    if (heldAfter == NoRetry)
        return {readAfter, limit};
    return {heldAfter, heldAfter, limit};
}

QFuture<QList<Sync>> SyncModel::nextForBackOffice(const QString &journal, int limit, qint64 heldAfter, qint64 readAfter)
{
    return selectUnsent(nextStatement(journal, heldAfter), nextBinds(limit, heldAfter, readAfter));
}

QString SyncModel::countStatement()
{
    // Kept by the journals' triggers in the transaction of each write
    // (SyncWaitingCountMigration): read at once, however many rows wait.
    return QStringLiteral("SELECT (SELECT waiting FROM journal_waiting WHERE journal = 'sync') + "
                          "(SELECT waiting FROM journal_waiting WHERE journal = 'http_sync') AS count");
}

QStringList SyncModel::purgeStatements()
{
    return {QStringLiteral(" DELETE FROM sync WHERE is_sync = 1  AND uuid NOT IN ( SELECT uuid FROM "
                           "sync  WHERE is_sync = 1  ORDER BY ROWID DESC LIMIT 5000) "),
            QStringLiteral(" DELETE FROM http_sync WHERE is_sync = 1 "),
            // Superseded rows are done with as sent ones are.
            QStringLiteral(" DELETE FROM sync WHERE is_sync = 2  AND uuid NOT IN ( SELECT uuid FROM "
                           "sync  WHERE is_sync = 2  ORDER BY ROWID DESC LIMIT 5000) "),
            // A kept row of a table no download returns can never be cleared
            // by one (rows kept so before JournalRoad sent them straight on).
            QStringLiteral("UPDATE sync SET is_sync = %1 WHERE is_sync IN (%2, %3) AND name NOT IN ('%4')")
                .arg(int(SyncRepo::Sent))
                .arg(int(SyncRepo::Kept))
                .arg(int(SyncRepo::PeerKept))
                .arg(SyncTables::names(SyncTables::BackOffice).join(QStringLiteral("', '"))),
            // The kept counts are taken again from the rows, so that a number
            // gone wrong by any means (a restored file, a write the triggers
            // did not see) is right again at the next purge.
            QStringLiteral("INSERT OR REPLACE INTO journal_waiting (journal, waiting) "
                           "SELECT 'sync', COUNT(*) FROM sync WHERE is_sync IN (0, 3)"),
            QStringLiteral("INSERT OR REPLACE INTO journal_waiting (journal, waiting) "
                           "SELECT 'http_sync', COUNT(*) FROM http_sync WHERE is_sync IN (0, 3)")};
}

QFuture<QList<Sync>> SyncModel::unsyncEnities(int limit)
{
    return selectUnsent(unsentStatement(QStringLiteral("sync")), {limit});
}

QFuture<QList<Sync>> SyncModel::unsentAfter(qint64 afterId, int limit)
{
    return selectUnsent(unsentAfterStatement(), {afterId, limit});
}

QFuture<QList<Sync>> SyncModel::heldForPeersAfter(qint64 afterId, int limit)
{
    return selectUnsent(heldForPeersAfterStatement(), {afterId, limit});
}

QFuture<QList<Sync>> SyncModel::unsyncHttpEntities(int limit)
{
    return selectUnsent(unsentStatement(QStringLiteral("http_sync")), {limit});
}

QFuture<QList<Sync>> SyncModel::selectUnsent(const QString &sql, const QVariantList &binds)
{
    if (syncOff())
        return QtFuture::makeReadyFuture(QList<Sync>());
    return AsyncSQLQuery::read(sql, binds, [](QSqlQuery &query) { return Sync::readAll(query); });
}

VoidFuture SyncModel::synced(const QList<QString> &uuids)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    return changeThenCount([uuids] { return SyncRepo::synced(uuids); }, "SyncModel::synced::<lambda_2>::operator ()",
                           "sync");
}

VoidFuture SyncModel::keep(const QList<QString> &uuids)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    return changeThenCount([uuids] { return SyncRepo::keep(uuids); }, "SyncModel::keep", "sync");
}

VoidFuture SyncModel::releaseKept(JournalRoad::Event why)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    return runLogged(
        [count = countStep(), states = JournalRoad::releasedBy(why)] {
            int released = 0;
            int slices = 0;
            qint64 longestMs = 0;
            for (;;) {
                // Each slice takes its own place among the writes: a flow's
                // write waits for one slice at most, never for the whole release.
                QFuture<int> slice = WriteOrder::instance().submit([&longestMs, &states] {
                    QElapsedTimer took;
                    took.start();
                    const int rows = SyncRepo::releaseKept(ReleaseSliceRows, states).result();
                    longestMs = std::max(longestMs, took.elapsed());
                    return rows;
                });
                slice.waitForFinished();
                if (slice.isCanceled() || slice.resultCount() == 0)
                    break;
                released += slice.result();
                ++slices;
                count();
                if (slice.result() < ReleaseSliceRows)
                    break;
            }
            KV_LOG(LogDebug, "SyncModel::releaseKept",
                   "[SYNC] op=kept status=released rows=" << released << " slices=" << slices
                                                          << " longest_ms=" << longestMs);
        },
        "SyncModel::releaseKept", "sync");
}

VoidFuture SyncModel::httpSynced(const QList<QString> &uuids)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    return changeThenCount([uuids] { return SyncRepo::httpSynced(uuids); },
                           "SyncModel::httpSynced::<lambda_2>::operator ()", "sync");
}

QFuture<bool> SyncModel::hold(const QString &journal, const QString &uuid)
{
    if (syncOff())
        return QtFuture::makeReadyFuture(false);
    // Still counted: a held row is one the back office has not taken.
    return AsyncSQLQuery::startThen([journal, uuid] { return SyncRepo::hold(journal, uuid); },
                                    [tag = tag(), count = countStep()](QFuture<bool> held) {
                                        return held
                                            .then([count](bool newlyHeld) {
                                                afterCommit(count);
                                                return newlyHeld;
                                            })
                                            .onFailed([tag](const AppException &e) -> bool {
                                                logFailureTagged(tag, "SyncModel::hold", "sync", e);
                                                e.raise();
                                                return false;
                                            });
                                    });
}

VoidFuture SyncModel::changeThenCount(std::function<VoidFuture()> statement, const char *function, const char *op)
{
    return AsyncSQLQuery::startThen(std::move(statement), [this, function, op](VoidFuture changed) {
        return failLogged(changed.then([count = countStep()] { afterCommit(count); }), function, op);
    });
}

namespace {

// Whether the calling thread's connection is inside a transaction.
bool journalConnectionInTransaction()
{
    sqlite3 *handle = SqliteStatement::handleOf(ThreadConnectionRegistry::instance()->database());
    return handle && sqlite3_get_autocommit(handle) == 0;
}

} // namespace

void SyncModel::afterCommit(std::function<void()> step)
{
    AfterCommit::run(std::move(step));
}

std::function<void()> SyncModel::countStep() const
{
    return [model = const_cast<SyncModel *>(this), alive = m_alive.ref(), counting = m_counting, tag = tag()] {
        countWaiting(model, alive, counting, tag);
    };
}

void SyncModel::countWaiting(SyncModel *model, const AliveToken::Ref &alive,
                             const std::shared_ptr<QRecursiveMutex> &counting, const QByteArray &tag)
{
    if (journalConnectionInTransaction()) {
        // What is not committed is not counted: the count is taken from what
        // is, on a connection of its own; the transaction's owner counts
        // again once it commits.
        QThreadPool::globalInstance()->start([=] { countWaiting(model, alive, counting, tag); });
        return;
    }
    // Taken and shown under one lock: the counts reach the model in the order
    // they were taken, so the last one shown is the newest.
    QMutexLocker lock(counting.get());
    std::optional<int> count;
    try {
        QSqlQuery query = AsyncSQLQuery::execSync(countStatement(), false);
        if (query.next() && !query.value(0).isNull())
            count = query.value(0).toInt();
        else
            throw TextException(QStringLiteral("Счётчик журнала недоступен"),
                                QStringLiteral("The journals' count of waiting rows is missing"));
    } catch (const AppException &e) {
        // The count stays as it was; the next change counts again.
        logFailureTagged(tag, "SyncModel::update::<lambda_2>::operator ()", "load", e);
    }
    if (count)
        alive.ifAlive([&] { model->setUnsyncedCount(*count); });
}

VoidFuture SyncModel::update(QString)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    // A failed recount keeps the count it had; like every list model's reload it
    // is logged and the future finishes normally.
    if (ThreadConnectionRegistry::isMainThread())
        return AsyncSQLQuery::run(countStep());
    afterCommit(countStep());
    return QtFuture::makeReadyFuture();
}

VoidFuture SyncModel::removeOldEntity(int)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    return runLogged(
        [count = countStep()] {
            for (const QString &statement : purgeStatements())
                AsyncSQLQuery::execSync(statement, false);
            // Only rows done with go; counted all the same.
            afterCommit(count);
        },
        "SyncModel::removeOldEntity::<lambda_1>::operator ()", "remove");
}

VoidFuture SyncModel::removeHttpEntity(QString entityUuid)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    return AsyncSQLQuery::runThen(
        [entityUuid, count = countStep()] {
            AsyncSQLQuery::execSync(QStringLiteral("DELETE FROM http_sync WHERE entity_uuid = ? "), false, {entityUuid});
            afterCommit(count);
        },
        [this](VoidFuture removed) {
            return failLogged(removed, "SyncModel::removeHttpEntity::<lambda_1>::operator ()", "remove");
        });
}

VoidFuture SyncModel::runLogged(std::function<void()> work, const char *function, const char *op)
{
    // A reported purge passes its failure on once logged (see EntityModel).
    const bool passOn = reportsPurgeFailure();
    return AsyncSQLQuery::run([tag = tag(), work = std::move(work), function, op, passOn] {
        try {
            work();
        } catch (const AppException &e) {
            logFailureTagged(tag, function, op, e);
            if (passOn)
                throw;
        }
    });
}

void SyncModel::setUnsyncedCount(int value)
{
    QMetaObject::invokeMethod(
        this,
        [this, value] {
            beginResetModel();
            m_unsyncedCount = value;
            endResetModel();
        },
        Qt::AutoConnection);
}
