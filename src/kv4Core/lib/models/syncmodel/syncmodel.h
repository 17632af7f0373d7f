#pragma once

#include "shared/alivetoken.h"

#include <QRecursiveMutex>

#include "entities/sync.h"
#include "models/entitymodel.h"
#include "services/syncdb/shared/journalroad.h"
#include "services/syncdb/shared/ownlines.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>

#include <atomic>
#include <functional>
#include <memory>

class SyncEntity;

// The change journal as a list model. Every journal row passes through here:
// rows built from written entities go to `sync` (and are announced with
// `inserted`), queued REST calls to `http_sync`; batches of unsent rows are
// handed out and marked sent; the journal is kept bounded. The row count is the
// number of rows of both tables still to be delivered (unsent or held): it is
// read afresh after every change of the journals has committed, from the
// number the journals' triggers keep as each write changes their rows
// (`countStatement`), never moved by what a caller asked for, so a removal or
// a peer racing an exchange cannot make it drift. Counts are taken one at a time and shown in the order
// taken, so the last one shown is never older than the last change; it
// changes on the model's thread, as a model reset. The model presents no data
// by role.
//
// Whatever changes the journals outside this model (a flow dropping a
// record's rows, the exchange writing the back office's rows) counts again
// through `update` once it has committed; a flow's transaction does so by
// itself when it commits (`releaseHeld`).
//
// A failed journal write or recount is logged ("[MODEL][SYNC] op=save|sync|load
// ...") and its future then fails with the same exception, so the caller knows
// the row is lost (or the count not refreshed); the count stays and nothing is
// announced. The retention logs a failure and finishes normally. While the
// journal is switched off (`setSyncOff`) every journal operation does nothing.
class SyncModel : public EntityModel
{
    Q_OBJECT
public:
    // `currentUserId` tells the id of the user signed in on this terminal at
    // the moment a row is built (the environment passes a function reading its
    // current-user variable); an empty function means no user (id 0).
    explicit SyncModel(std::function<int()> currentUserId = {}, QObject *parent = nullptr);
    ~SyncModel() override;

    void setSyncOff(bool on) { m_syncOff = on; }
    bool isSyncOff() const { return m_syncOff; }

    // Holding on the calling thread: rows journalled from this thread are
    // written at once but announced only by `releaseHeld`, which counts the
    // journals again first (after the transaction they belong to has
    // committed, whether or not it journalled anything); `dropHeld` forgets
    // them (after a rollback took them back). One hold per thread; both end it.
    void holdAnnouncements();
    void releaseHeld();
    void dropHeld();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // One row with the entity's changed JSON as body, announced with `inserted`.
    template <typename T>
    VoidFuture insert(const T &entity);
    // One row per entity, in list order, written with one statement and
    // announced together.
    template <typename T>
    VoidFuture insert(const QList<T> &entities);
    // One row with the entity's full JSON as body; announced unless `silent`.
    VoidFuture insert(SyncEntity *entity, bool silent);
    // Rows built by the caller, appended to `sync` unchanged and not announced.
    VoidFuture insert(const QList<Sync> &rows);
    // The same, the rows kept for the peers (SyncRepo::Kept).
    VoidFuture insertKept(const QList<Sync> &rows);
    VoidFuture insertMqttSyncs(const QList<Sync> &rows);
    // Rows built by the caller, appended to `http_sync` unchanged and not announced.
    VoidFuture insertHttpSyncs(const QList<Sync> &rows);

    // The first `limit` unsent rows, in journal order; a failed query fails the future.
    QFuture<QList<Sync>> unsyncEnities(int limit);
    QFuture<QList<Sync>> unsyncHttpEntities(int limit);
    // The first `limit` unsent rows of `sync` after the row `afterId`, in
    // journal order: a reader that pages through the journal by the last id it
    // read meets every row once, since a row written later has a larger id.
    QFuture<QList<Sync>> unsentAfter(qint64 afterId, int limit);
    // The same over the rows this terminal holds for its peers: unsent and
    // kept ones (SyncRepo::Kept), in journal order.
    QFuture<QList<Sync>> heldForPeersAfter(qint64 afterId, int limit);

    // What the back office is sent next from a journal ("sync" or "http_sync"),
    // in journal order, at most `limit` rows. Without a retry (`heldAfter`
    // NoRetry): the unsent rows after `readAfter` of records holding no held
    // row before them.
    // In a retry: the held rows after `heldAfter`, each unless a held row of
    // its record at or before `heldAfter` (tried in this retry and held
    // again) comes before it. A failed query fails the future.
    static constexpr qint64 NoRetry = -1;
    QFuture<QList<Sync>> nextForBackOffice(const QString &journal, int limit, qint64 heldAfter = NoRetry,
                                           qint64 readAfter = 0);

    // The read of the first unsent rows of a journal ("sync" or "http_sync"),
    // its one bound value the limit; the read of `nextForBackOffice` (the
    // ordinary one or a retry's, by `heldAfter`), bound with `nextBinds`; and
    // the statements of the purge.
    static QString unsentStatement(const QString &journal);
    static QString unsentAfterStatement();
    static QString heldForPeersAfterStatement();
    static QString nextStatement(const QString &journal, qint64 heldAfter = NoRetry);
    static QVariantList nextBinds(int limit, qint64 heldAfter, qint64 readAfter = 0);
    static QStringList purgeStatements();
    // The read of the rows waiting in both journals, unsent or held.
    static QString countStatement();

    // Marks the rows sent; the count is taken again (also for an empty list,
    // after a change written elsewhere), whatever the uuids named.
    VoidFuture synced(const QList<QString> &uuids);
    VoidFuture httpSynced(const QList<QString> &uuids);
    // The master stored the rows for the back office: kept here for the
    // peers until a download shows the back office holding them, or done
    // with when their table is one the back office never returns
    // (JournalRoad::MasterStored).
    VoidFuture keep(const QList<QString> &uuids);
    // The master that stored the kept rows is gone (JournalRoad::KeeperGone:
    // this terminal's own changes), or this terminal is master now
    // (BecameMaster: every kept row): those rows are unsent again, counted and
    // carried by the roads that are left. Released a slice at a time, each
    // in its own place among the writes, so the flows' writes go on between.
    VoidFuture releaseKept(JournalRoad::Event why);
    static constexpr int ReleaseSliceRows = 2000;

    // The roads the rows of `sync` are on: one at a time.
    JournalRoad &road() { return m_road; }
    // Holds the unsent row of `journal` with this uuid; it stays counted. The
    // future yields whether the row was unsent until now.
    QFuture<bool> hold(const QString &journal, const QString &uuid);

    // The receipt lines this terminal's flows wrote since it started.
    OwnLines &ownLines() { return m_ownLines; }

Q_SIGNALS:
    // The rows just journalled from entities, as built (id 0, not sent). Emitted
    // on the thread that completed the write, after the count change was requested.
    void inserted(QList<Sync> sync);

public Q_SLOTS:
    // Reads the count of unsent and held rows of both tables again (the uuid is not used).
    // Called inside a transaction on this thread, it counts once that has
    // committed. The future finishes once the count is on its way to the model.
    VoidFuture update(QString uuid = QString()) override;
    // Deletes every sent `http_sync` row, the sent `sync` rows beyond the
    // newest 5000 and the superseded ones beyond the newest 5000 (`day` is not used).
    VoidFuture removeOldEntity(int day = 0) override;
    // Deletes every `http_sync` row of the entity, sent or not, and counts
    // again. A failed delete is logged and fails the
    // future, so the caller never takes the rows for gone.
    VoidFuture removeHttpEntity(QString entityUuid);

private:
    enum class Announce { No, Yes };

    OwnLines m_ownLines;

    // A new unsent row about one record, stamped with the current time and user.
    Sync newRow(const QString &entityUuid, const QString &name, const QJsonObject &body) const;
    template <typename T>
    Sync rowFor(const T &entity) const;
    // Whether a change of `table` is journalled as the whole record (the tables
    // merged by the order of versions, whose versions are whole records), not
    // only its changed fields; `wholeBody` is then its body.
    static bool journalsWhole(const QString &table);
    static QJsonObject wholeBody(const QString &table, const QJsonObject &whole, const QJsonObject &changed);
    // Appends rows to `sync` (or `http_sync`); on success counts again and,
    // when asked, announces them.
    enum class Into { Sync, SyncKept, HttpSync };
    VoidFuture journal(const QList<Sync> &rows, Announce announce, const char *function, Into into = Into::Sync);
    // `statement` changes the journals; the count follows once it is written.
    VoidFuture changeThenCount(std::function<VoidFuture()> statement, const char *function, const char *op);
    QFuture<QList<Sync>> selectUnsent(const QString &sql, const QVariantList &binds);
    // Runs `work` as one task on the global pool and logs an AppException it throws.
    VoidFuture runLogged(std::function<void()> work, const char *function, const char *op);

    // What follows a write of `rows`: counts and announces them, or keeps
    // them for `releaseHeld` while the writing thread holds.
    std::function<void()> announceWritten(const QList<Sync> &rows, Announce announce);
    // The count of the rows waiting in both journals, as a step that may run
    // on any thread after the model is gone (it then shows nothing). Run
    // inside a transaction it counts on a pool thread instead, from what is
    // committed.
    std::function<void()> countStep() const;
    static void countWaiting(SyncModel *model, const AliveToken::Ref &alive,
                             const std::shared_ptr<QRecursiveMutex> &counting, const QByteArray &tag);
    // Runs `step` now, or once the transaction open on this thread has committed.
    static void afterCommit(std::function<void()> step);
    void setUnsyncedCount(int value);
    bool syncOff() const { return m_syncOff; }

    int m_unsyncedCount = 0;
    std::function<int()> m_currentUserId;
    std::atomic<bool> m_syncOff{false};
    // One count at a time: each is shown in the order it was taken.
    std::shared_ptr<QRecursiveMutex> m_counting = std::make_shared<QRecursiveMutex>();
    // Ended first in the destructor: the steps of work on the pool check it.
    AliveToken m_alive;
    JournalRoad m_road;
};

template <typename T>
Sync SyncModel::rowFor(const T &entity) const
{
    QString entityUuid;
    if constexpr (requires { entity.uuidValue(); })
        entityUuid = entity.uuidValue();
    else
        entityUuid = entity.uuid;
    const QString table = entity.tableName();
    return newRow(entityUuid, table,
                  journalsWhole(table) ? wholeBody(table, entity.toJson(), entity.changedJson()) : entity.changedJson());
}

template <typename T>
VoidFuture SyncModel::insert(const T &entity)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    return journal({rowFor(entity)}, Announce::Yes, "SyncModel::insert::<lambda_2>::operator ()");
}

template <typename T>
VoidFuture SyncModel::insert(const QList<T> &entities)
{
    if (syncOff())
        return QtFuture::makeReadyFuture();
    QList<Sync> rows;
    rows.reserve(entities.size());
    for (const T &entity : entities)
        rows << rowFor(entity);
    return journal(rows, Announce::Yes, "SyncModel::insert::<lambda_2>::operator ()");
}
