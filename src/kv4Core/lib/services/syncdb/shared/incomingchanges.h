#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <memory>

class AppEnv;
class EntitiesUpdater;
class ILocalSyncDbService;
class LogicService;
class SyncModel;

// The one path a change set of another terminal takes here, whatever transport
// brought it (the WebSocket peer, the waiter client, MQTT). The entities
// updater merges it; the tables written reach the environment (`tablesChanged`,
// the menu model's reload); the environment's entities, the general shift's
// opening and closing and the printer and fiscal-register tasks addressed to
// this terminal's own user are announced through the transport's signals; and
// with a journal set (the master), the rows the updater applied, and only
// those, are journalled for the back office before the change set counts as taken.
class IncomingChanges : public QObject
{
    Q_OBJECT
public:
    // Takes the rows applied from a peer; the future fails when they could not be kept.
    using Journal = std::function<QFuture<void>(const QJsonObject &applied)>;

    IncomingChanges(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    // Waits for the change sets still being applied.
    ~IncomingChanges() override;

    // Passes the updater's announcements on as `service`'s signals of the same names.
    void announceThrough(ILocalSyncDbService *service);
    // An empty journal keeps nothing for the back office (a terminal that is not master).
    void setJournal(Journal journal) { m_journal = std::move(journal); }
    bool journals() const { return bool(m_journal); }
    // Writes the peers' rows of the journalled tables of the catalogue into the
    // `sync` journal, in catalogue order, in one statement on the pool; they are
    // not announced to the peers again.
    static QFuture<void> journalForBackOffice(SyncModel *journal, const QJsonObject &changes);
    // The journal of `journalForBackOffice` on the environment's journal.
    static Journal backOfficeJournal(SyncModel *journal);
    // The journal of a terminal that is not master: the rows applied are
    // kept for the peers (SyncRepo::Kept), not sent to the back office from
    // here; they are this terminal's to pass on should it become master.
    static Journal peersJournal(SyncModel *journal);

    // Applies `changes` in the write order and journals the applied rows in
    // the same transaction; the future fails when the pass failed (nothing of
    // it stays then). It ends on the write order's thread.
    QFuture<void> take(const QJsonObject &changes);
    // Journals rows applied earlier; a ready future without a journal.
    QFuture<void> journal(const QJsonObject &rows);

    EntitiesUpdater &updater() { return *m_updater; }

private:
    // The applied rows journalled for the back office, or kept for the peers.
    static QFuture<void> journalRows(SyncModel *journal, const QJsonObject &changes, bool kept);

    std::unique_ptr<EntitiesUpdater> m_updater;
    Journal m_journal;
};
