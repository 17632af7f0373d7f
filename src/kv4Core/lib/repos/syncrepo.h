#pragma once

#include "entities/sync.h"

class RecordTurn;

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

    // The values of `is_sync` in `sync` and `http_sync`. A superseded row
    // (`sync` only: a newer row of the back office replaced it) is never sent
    // and is purged like a sent one. A held row was refused by the back office
    // (a `sync` row for its size, a queued call for good): it is still unsent,
    // counted as such, kept behind the rows that can go, and sent again at
    // the next retry; the rows of its record wait behind it. A kept row
    // (`sync` only) is a change this terminal holds for its peers while
    // another terminal, the master it reached, delivers it to the back
    // office: it is not sent from here and not counted as waiting; a master
    // carries it to the peers it catches up, and a terminal that becomes
    // master takes it on for the back office (`releaseKept`). Kept is this
    // terminal's own change, PeerKept another terminal's (JournalRoad).
    enum JournalState { Unsent = 0, Sent = 1, Superseded = 2, Held = 3, Kept = 4, PeerKept = 5 };
    // The condition on `is_sync` of a row still to be delivered (unsent or
    // held): a fixed text, spliced into statements as it is.
    static QString waitingCondition()
    {
        static_assert(Unsent == 0 && Held == 3, "the waiting condition names the states by number");
        return QStringLiteral("is_sync IN (0, 3)");
    }

    // Appends the rows to `sync` in one statement (all rows or none).
    static QFuture<void> insert(QList<Sync> rows);
    // The same, for rows of other terminals applied here while not master:
    // each in the place JournalRoad gives such a row (kept for the peers, or
    // done with when nothing here could ever clear it).
    static QFuture<void> insertKept(const QList<Sync> &rows);
    // Appends the rows to `http_sync` in one statement.
    static QFuture<void> insertHttpSync(const QList<Sync> &rows);
    // Sets is_sync to 1 on the unsent or held rows of `sync` with these uuids;
    // a row superseded meanwhile stays as it is.
    static QFuture<void> synced(const QList<QString> &uuids);
    // The master stored the unsent or held rows of `sync` with these uuids:
    // each goes where JournalRoad sends it (kept, or done with when its table
    // never comes back from the back office).
    static QFuture<void> keep(const QList<QString> &uuids);
    // The first `rows` kept rows of `sync` that `states` names (the kept
    // states JournalRoad::releasedBy gives) become unsent, in their place in
    // the journal; the future yields how many did.
    static QFuture<int> releaseKept(int rows, const QList<int> &states);
    // Sets is_sync to 1 on the unsent or held rows of `http_sync` with these uuids.
    static QFuture<void> httpSynced(const QList<QString> &uuids);
    // Holds the unsent row with this uuid of `journal` ("sync" or "http_sync");
    // true when it was unsent until now (false: held already, or gone).
    static QFuture<bool> hold(const QString &journal, const QString &uuid);
    // What a removal does to the journals: with the record's turn held (no
    // call about it is on its way, see FlowTurn), everything about the record
    // that is still to be delivered goes, held rows and calls included, so
    // nothing sent later brings the record back. A turn not held deletes
    // nothing and fails.
    //
    // Deletes the unsent and held calls of `http_sync` about the record whose
    // turn is held, of every resource. True when a call about it has ever
    // reached the back office, or may have (it left without an answer),
    // whether or not the sent call is still in the queue: the back office may
    // hold the record, and the removal is for it to hear.
    static QFuture<bool> forgetHttpCalls(const RecordTurn &turn);
    // Deletes the unsent and held rows of `sync` about the order whose turn is
    // held and every record of it a removal deletes (OrderTables); rows
    // about other orders stay, and so do superseded ones (never sent, purged
    // like sent ones). Run it while the order's rows still exist.
    static QFuture<void> forgetOrderSyncs(const RecordTurn &turn);
    // Whether the `http_sync` row with this uuid is still there and unsent or
    // held, its call still to be made. When it is and `leaving` (the call goes
    // out next), its record is first kept as one the back office may hold:
    // from the moment a call leaves, an answer may never come although the
    // back office took it, and a removal of the record is then for the back
    // office to hear (forgetHttpCalls). Stored before the call leaves, so that
    // a kill in between never forgets it.
    static QFuture<bool> takeHttpCall(const QString &uuid, bool leaving);
    // Deletes every unsent row of `sync` about an order, a receipt, a receipt
    // item or a receipt item recipe change, of every order.
    static QFuture<void> deleteOrderWithContentSyncs();
};
