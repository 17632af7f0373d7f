#include "syncmodel.h"

#include "entities/syncentity.h"
#include "repos/syncrepo.h"
#include "services/syncdb/shared/versionorder.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QDateTime>
#include <QUuid>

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
    row.updated_at = QDateTime::currentSecsSinceEpoch();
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
    const int count = int(rows.size());
    return AsyncSQLQuery::startThen([rows] { return SyncRepo::insertHttpSync(rows); }, [this, count](VoidFuture written) {
        return failLogged(written.then([this, alive = m_alive.ref(), count] {
                              alive.ifAlive([&] { addUnsyncedCount(count); });
                          }),
                          "SyncModel::insertHttpSyncs::<lambda_2>::operator ()", "save");
    });
}

VoidFuture SyncModel::journal(const QList<Sync> &rows, Announce announce, const char *function)
{
    return AsyncSQLQuery::startThen([rows] { return SyncRepo::insert(rows); },
                                    [this, rows, announce, function](VoidFuture written) {
                                        return failLogged(written.then([this, alive = m_alive.ref(), rows, announce] {
                                                              alive.ifAlive([&] { announceWritten(rows, announce); });
                                                          }),
                                                          function, "save");
                                    });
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

void SyncModel::announceWritten(const QList<Sync> &rows, Announce announce)
{
    if (t_held.model == this) {
        t_held.batches.append({rows, announce == Announce::Yes});
        return;
    }
    addUnsyncedCount(int(rows.size()));
    if (announce == Announce::Yes)
        emit inserted(rows);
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
    for (const auto &[rows, announce] : held.batches)
        announceWritten(rows, announce ? Announce::Yes : Announce::No);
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

QString SyncModel::nextStatement(const QString &journal)
{
    const QString table = journal == QLatin1String("http_sync") ? QStringLiteral("http_sync") : QStringLiteral("sync");
    // Binds: the state read, the id after which rows are read, the last id of
    // a held row that holds up the rows of its record behind it, the limit.
    // The rows are chosen by id over the indexes alone (SyncRecordIndexMigration):
    // the held row before a row is looked up by its record in one step, and
    // the rows waiting behind held rows are passed in the index without a read
    // of their bodies; only the rows chosen are read from the table.
    return QStringLiteral("SELECT * FROM %1 WHERE id IN (SELECT s.id FROM %1 s WHERE s.is_sync = ? AND s.id > ? "
                          "AND NOT EXISTS (SELECT 1 FROM %1 h WHERE h.name = s.name AND h.entity_uuid = s.entity_uuid "
                          "AND h.is_sync = %2 AND h.id < s.id AND h.id <= ?) ORDER BY s.id LIMIT ?) ORDER BY id")
        .arg(table)
        .arg(int(SyncRepo::Held));
}

QVariantList SyncModel::nextBinds(int limit, qint64 heldAfter, qint64 readAfter)
{
    if (heldAfter == NoRetry)
        return {int(SyncRepo::Unsent), readAfter, std::numeric_limits<qint64>::max(), limit};
    return {int(SyncRepo::Held), heldAfter, heldAfter, limit};
}

QFuture<QList<Sync>> SyncModel::nextForBackOffice(const QString &journal, int limit, qint64 heldAfter, qint64 readAfter)
{
    return selectUnsent(nextStatement(journal), nextBinds(limit, heldAfter, readAfter));
}

QStringList SyncModel::purgeStatements()
{
    return {QStringLiteral(" DELETE FROM sync WHERE is_sync = 1  AND uuid NOT IN ( SELECT uuid FROM "
                           "sync  WHERE is_sync = 1  ORDER BY ROWID DESC LIMIT 5000) "),
            QStringLiteral(" DELETE FROM http_sync WHERE is_sync = 1 "),
            // Superseded rows are done with as sent ones are.
            QStringLiteral(" DELETE FROM sync WHERE is_sync = 2  AND uuid NOT IN ( SELECT uuid FROM "
                           "sync  WHERE is_sync = 2  ORDER BY ROWID DESC LIMIT 5000) ")};
}

QFuture<QList<Sync>> SyncModel::unsyncEnities(int limit)
{
    return selectUnsent(unsentStatement(QStringLiteral("sync")), {limit});
}

QFuture<QList<Sync>> SyncModel::unsentAfter(qint64 afterId, int limit)
{
    return selectUnsent(unsentAfterStatement(), {afterId, limit});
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
    return markSent([uuids] { return SyncRepo::synced(uuids); }, uuids.size(), "SyncModel::synced::<lambda_2>::operator ()");
}

VoidFuture SyncModel::httpSynced(const QList<QString> &uuids)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    return markSent([uuids] { return SyncRepo::httpSynced(uuids); }, uuids.size(),
                    "SyncModel::httpSynced::<lambda_2>::operator ()");
}

QFuture<bool> SyncModel::hold(const QString &journal, const QString &uuid)
{
    if (syncOff())
        return QtFuture::makeReadyFuture(false);
    // Still counted: a held row is one the back office has not taken.
    return AsyncSQLQuery::startThen([journal, uuid] { return SyncRepo::hold(journal, uuid); },
                                    [tag = tag()](QFuture<bool> held) {
                                        return held.onFailed([tag](const AppException &e) -> bool {
                                            logFailureTagged(tag, "SyncModel::hold", "sync", e);
                                            e.raise();
                                            return false;
                                        });
                                    });
}

VoidFuture SyncModel::markSent(std::function<VoidFuture()> statement, qsizetype count, const char *function)
{
    return AsyncSQLQuery::startThen(std::move(statement), [this, count, function](VoidFuture marked) {
        return failLogged(marked.then([this, alive = m_alive.ref(), count] {
                              alive.ifAlive([&] { addUnsyncedCount(-int(count)); });
                          }),
                          function, "sync");
    });
}

VoidFuture SyncModel::update(QString)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    const QString sql = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM sync WHERE %1) +  "
        "(SELECT COUNT(*) FROM http_sync WHERE %1) as count").arg(SyncRepo::waitingCondition());
    // A failed recount keeps the count it had; like every list model's reload it
    // is logged and the future finishes normally.
    return AsyncSQLQuery::readThen(
        sql, {},
        [](QSqlQuery &query) {
            return query.next() ? std::optional<int>(query.value(QStringLiteral("count")).toInt()) : std::nullopt;
        },
        [this, alive = m_alive.ref(), tag = tag()](QFuture<std::optional<int>> read) {
            return read
                .then([this, alive](std::optional<int> count) {
                    if (count)
                        alive.ifAlive([&] { setUnsyncedCount(*count); });
                })
                .onFailed([tag](const AppException &e) {
                    logFailureTagged(tag, "SyncModel::update::<lambda_2>::operator ()", "load", e);
                });
        });
}

VoidFuture SyncModel::removeOldEntity(int)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    return runLogged(
        [] {
            for (const QString &statement : purgeStatements())
                AsyncSQLQuery::execSync(statement, false);
        },
        "SyncModel::removeOldEntity::<lambda_1>::operator ()", "remove");
}

VoidFuture SyncModel::removeHttpEntity(QString entityUuid)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    return AsyncSQLQuery::runThen(
        [entityUuid] {
            AsyncSQLQuery::execSync(QStringLiteral("DELETE FROM http_sync WHERE entity_uuid = ? "), false, {entityUuid});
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

void SyncModel::addUnsyncedCount(int delta)
{
    QMetaObject::invokeMethod(
        this,
        [this, delta] {
            beginResetModel();
            // Rows marked sent that were not counted (unknown uuids, rows
            // already sent) never take the count below zero.
            m_unsyncedCount = std::max(0, m_unsyncedCount + delta);
            endResetModel();
        },
        Qt::AutoConnection);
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
