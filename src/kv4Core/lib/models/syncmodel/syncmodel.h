#pragma once

#include "shared/alivetoken.h"

#include "entities/sync.h"
#include "models/entitymodel.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>

#include <atomic>
#include <functional>

class SyncEntity;

// The change journal as a list model. Every journal row passes through here:
// rows built from written entities go to `sync` (and are announced with
// `inserted`), queued REST calls to `http_sync`; batches of unsent rows are
// handed out and marked sent; the journal is kept bounded. The row count is the
// number of unsent rows of both tables, kept by deltas and recounted by
// `update`; it changes on the model's thread, as a model reset. The model
// presents no data by role.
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
    // written at once but counted and announced only by `releaseHeld` (after
    // the transaction they belong to has committed); `dropHeld` forgets them
    // (after a rollback took them back). One hold per thread; both end it.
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
    // its one bound value the limit; the read of `nextForBackOffice`, bound
    // with `nextBinds`; and the statements of the purge.
    static QString unsentStatement(const QString &journal);
    static QString unsentAfterStatement();
    static QString nextStatement(const QString &journal);
    static QVariantList nextBinds(int limit, qint64 heldAfter, qint64 readAfter = 0);
    static QStringList purgeStatements();

    // Marks the rows sent; the count drops by the number of uuids given.
    VoidFuture synced(const QList<QString> &uuids);
    VoidFuture httpSynced(const QList<QString> &uuids);
    // Holds the unsent row of `journal` with this uuid; it stays counted. The
    // future yields whether the row was unsent until now.
    QFuture<bool> hold(const QString &journal, const QString &uuid);

Q_SIGNALS:
    // The rows just journalled from entities, as built (id 0, not sent). Emitted
    // on the thread that completed the write, after the count change was requested.
    void inserted(QList<Sync> sync);

public Q_SLOTS:
    // Recounts the unsent and held rows of both tables (the uuid is not used).
    VoidFuture update(QString uuid = QString()) override;
    // Deletes every sent `http_sync` row, the sent `sync` rows beyond the
    // newest 5000 and the superseded ones beyond the newest 5000 (`day` is not used).
    VoidFuture removeOldEntity(int day = 0) override;
    // Deletes every `http_sync` row of the entity, sent or not; the count is
    // corrected at the next recount. A failed delete is logged and fails the
    // future, so the caller never takes the rows for gone.
    VoidFuture removeHttpEntity(QString entityUuid);

private:
    enum class Announce { No, Yes };

    // A new unsent row about one record, stamped with the current time and user.
    Sync newRow(const QString &entityUuid, const QString &name, const QJsonObject &body) const;
    template <typename T>
    Sync rowFor(const T &entity) const;
    // Whether a change of `table` is journalled as the whole record (the tables
    // merged by the order of versions, whose versions are whole records), not
    // only its changed fields; `wholeBody` is then its body.
    static bool journalsWhole(const QString &table);
    static QJsonObject wholeBody(const QString &table, const QJsonObject &whole, const QJsonObject &changed);
    // Appends rows to `sync`; on success raises the count by the number of rows
    // and, when asked, announces them.
    VoidFuture journal(const QList<Sync> &rows, Announce announce, const char *function);
    // `statement` starts the marking; the count follows once it is written.
    VoidFuture markSent(std::function<VoidFuture()> statement, qsizetype count, const char *function);
    QFuture<QList<Sync>> selectUnsent(const QString &sql, const QVariantList &binds);
    // Runs `work` as one task on the global pool and logs an AppException it throws.
    VoidFuture runLogged(std::function<void()> work, const char *function, const char *op);

    // Counts and announces rows just written, or keeps them for `releaseHeld`
    // while this thread holds.
    void announceWritten(const QList<Sync> &rows, Announce announce);
    void addUnsyncedCount(int delta);
    void setUnsyncedCount(int value);
    bool syncOff() const { return m_syncOff; }

    int m_unsyncedCount = 0;
    std::function<int()> m_currentUserId;
    std::atomic<bool> m_syncOff{false};
    // Ended first in the destructor: the steps of work on the pool check it.
    AliveToken m_alive;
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
