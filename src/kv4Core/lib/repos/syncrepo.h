#pragma once

#include "entities/sync.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

// The statements on the change journal `sync` and the REST queue `http_sync`.
// Every operation may be called from any thread: issued on the main thread it
// runs on the global pool, issued on a pool thread it runs at once on that
// thread's connection (inside the caller's transaction, if one is open). The
// future finishes with the statement and carries its DBException. Values are
// bound; an empty list runs nothing.
class SyncRepo : public QObject
{
    Q_OBJECT
public:
    SyncRepo() = delete;

    // The values of `is_sync` in `sync`. A row set aside is never sent and
    // never purged: superseded by a newer row of the back office, or refused
    // by it for its size.
    enum JournalState { Unsent = 0, Sent = 1, Superseded = 2, TooLarge = 3 };

    // Appends the rows to `sync` in one statement (all rows or none).
    static QFuture<void> insert(QList<Sync> rows);
    // Appends the rows to `http_sync` in one statement.
    static QFuture<void> insertHttpSync(const QList<Sync> &rows);
    // Sets is_sync to 1 on the unsent rows of `sync` with these uuids; a row
    // set aside meanwhile stays as it is.
    static QFuture<void> synced(const QList<QString> &uuids);
    // Sets the unsent row of `sync` with this uuid aside as too large to send.
    static QFuture<void> setAsideTooLarge(const QString &uuid);
    // Sets is_sync to 1 on the rows of `http_sync` with these uuids.
    static QFuture<void> httpSynced(const QList<QString> &uuids);
    // Deletes the unsent calls of `http_sync` on the resource `name` about the entity.
    static QFuture<void> deleteUnsentHttpCalls(const QString &name, const QString &entityUuid);
    // Whether the `http_sync` row with this uuid is still there and unsent.
    static QFuture<bool> isHttpCallUnsent(const QString &uuid);
    // Deletes every unsent row of `sync` about an order, a receipt, a receipt
    // item or a receipt item recipe change, of every order.
    static QFuture<void> deleteOrderWithContentSyncs();
    // Deletes the unsent rows of `sync` about this order, its receipts, their
    // items and the items' recipe changes; rows about other orders stay. Run
    // it while the order's rows still exist.
    static QFuture<void> deleteOrderWithContentSyncs(const QString &orderUuid);
};
