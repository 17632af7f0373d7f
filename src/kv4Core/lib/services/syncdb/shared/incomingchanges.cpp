/*
 * Feeds incoming change sets to an EntitiesUpdater and hands the rows it applied to a replaceable
 * Journal callback, which turns them into Sync entries. `take` merges and calls the callback from
 * within the merge, while `journal` queues the callback alone for rows applied before. Both copy
 * `m_journal` when called, so a later `setJournal` affects only later calls. The two ready-made
 * callbacks end in `journalRows` and differ only in the flag that picks the insert.
 */
#include "incomingchanges.h"

#include "appcore/appenv.h"
#include "entities/sync.h"
#include "models/syncmodel/syncmodel.h"
#include "services/syncdb/ilocalsyncdbservice.h"
#include "services/syncdb/shared/entitiesupdater.h"
#include "services/syncdb/shared/synctables.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/writeorder/writeorder.h"
#include "shared/logmessage.h"

#include <QJsonArray>
#include <QUuid>

IncomingChanges::IncomingChanges(AppEnv *env, LogicService *logic, QObject *parent)
    : QObject(parent), m_updater(std::make_unique<EntitiesUpdater>(env, logic))
{
    // The written tables reach the models on the main thread.
    if (env) {
        connect(m_updater.get(), &EntitiesUpdater::tablesChanged, env, &AppEnv::tablesChanged);
        connect(m_updater.get(), &EntitiesUpdater::modelUpdateRequested, env, &AppEnv::updateModel);
    }
}

// Defined here because the header only forward-declares EntitiesUpdater, and unique_ptr needs the
// complete type to delete it.
IncomingChanges::~IncomingChanges() = default;

void IncomingChanges::announceThrough(ILocalSyncDbService *service)
{
    EntitiesUpdater *updater = m_updater.get();
    // Each call adds connections, so call this once per service; a second call with the same one
    // would deliver every signal twice.
    connect(updater, &EntitiesUpdater::updateEnvEntity, service, &ISyncDBService::updateEnvEntity);
    connect(updater, &EntitiesUpdater::kktTasksAssigned, service, &ILocalSyncDbService::kktTasksAssigned);
    connect(updater, &EntitiesUpdater::printerTasksAssigned, service, &ILocalSyncDbService::printerTasksAssigned);
    connect(updater, &EntitiesUpdater::generalShiftOpen, service, &ILocalSyncDbService::generalShiftOpen);
    connect(updater, &EntitiesUpdater::generealShiftClose, service, &ILocalSyncDbService::generealShiftClose);
}

QFuture<void> IncomingChanges::take(const QJsonObject &changes)
{
    if (!m_journal)
        return QFuture<void>(m_updater->merge(changes));
    // The applied rows are journalled in the pass's own transaction, on its
    // thread (where the journal's statements run at once): stored and
    // journalled together, or neither.
    const Journal journal = m_journal;
    // Waiting here brings a journal failure into the merge callback as an exception, instead of
    // leaving it in a dropped future.
    return QFuture<void>(
        m_updater->merge(changes, [journal](const QJsonObject &rows) { journal(rows).waitForFinished(); }));
}

QFuture<void> IncomingChanges::journal(const QJsonObject &rows)
{
    if (!m_journal)
        return QtFuture::makeReadyFuture();
    // In its place among the writes, like a pass.
    const Journal journal = m_journal;
    return WriteOrder::instance().submit([journal, rows] { journal(rows).waitForFinished(); });
}

IncomingChanges::Journal IncomingChanges::backOfficeJournal(SyncModel *journal)
{
    // The callback holds a bare pointer, so the SyncModel must outlive it and the tasks it starts.
    return [journal](const QJsonObject &applied) { return journalForBackOffice(journal, applied); };
}

QFuture<void> IncomingChanges::journalForBackOffice(SyncModel *journal, const QJsonObject &changes)
{
    return journalRows(journal, changes, false);
}

IncomingChanges::Journal IncomingChanges::peersJournal(SyncModel *journal)
{
    return [journal](const QJsonObject &applied) { return journalRows(journal, applied, true); };
}

QFuture<void> IncomingChanges::journalRows(SyncModel *journal, const QJsonObject &changes, bool kept)
{
    // A plain pool task, never run by a thread that waits for it.
    return AsyncSQLQuery::run([journal, changes, kept] {
        try {
            QList<Sync> rows;
            // Walks the catalogue, not the keys of `changes`: two rows of a journalled table and
            // one of another table give two entries. A table absent from `changes` yields an empty
            // array.
            for (const QString &table : SyncTables::names(SyncTables::Journalled)) {
                for (const QJsonValue &value : changes.value(table).toArray()) {
                    const QJsonObject row = value.toObject();
                    Sync sync;
                    // The entry gets its own id; the changed row's id goes to `entity_uuid`.
                    sync.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
                    sync.entity_uuid = row.value(QLatin1String("uuid")).toString();
                    sync.name = table;
                    sync.body = row;
                    sync.updated_by = row.value(QLatin1String("updated_by")).toInt();
                    // Read as 64 bits; a missing value becomes 0.
                    sync.updated_at = row.value(QLatin1String("updated_at")).toInteger();
                    rows << sync;
                }
            }
            if (rows.isEmpty())
                return;
            // Waits inside the try block so that a failed insert is logged below.
            if (kept)
                journal->insertKept(rows).waitForFinished();
            else
                journal->insert(rows).waitForFinished();
        } catch (const AppException &e) {
            KV_LOG(LogCritical, "BackSyncDBService::insertBackSync",
                   "[SYNC] op=insertBackSync status=error msg=" << e.text() << " desc=" << e.description());
            // Passed on after logging, since `take` and `journal` learn of the failure only
            // through the future.
            throw;
        }
    });
}
