#pragma once

#include "entities/sync.h"
#include "services/syncdb/websocket/unsentbacklog.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class SyncModel;

// The journal rows a master holds for its peers (unsent, or kept: see
// SyncRepo::Kept) carried to each peer it catches up, so that a new or
// returning peer holds what the master holds even while the back office has
// not taken those rows (a point whose back office is out of reach).
// One UnsentBacklog per peer being caught up, paced by that peer's answers; an
// answer marks nothing sent: the rows stay for the back office. The master's
// new rows do not go to a peer while its catch-up runs: they are held, and
// those the catch-up did not carry follow it (`finished`), so the peer takes
// each row once and in journal order.
class PeerCatchUps : public QObject
{
    Q_OBJECT
public:
    explicit PeerCatchUps(SyncModel *journal, QObject *parent = nullptr);

    // Carries the backlog to `peer` from the beginning of the journal; a
    // catch-up of that peer running is let go first.
    void start(const QString &peer, UnsentBacklog::Send send);
    // Ends the catch-up of `peer` (it left), or of every peer.
    void stop(const QString &peer);
    void stopAll();
    // The peers whose catch-up runs.
    QStringList running() const;
    void setBatchRows(int rows);

    // The answer of `peer` to `requestId`; false when that was no batch of its catch-up.
    bool confirm(const QString &peer, const QString &requestId, bool ok);
    // Of the master's new `rows`, those to send to `peer` now: none while its
    // catch-up runs (they are held), those it did not carry at the first
    // sending after it ended, all of them otherwise.
    QList<Sync> toSend(const QString &peer, const QList<Sync> &rows);

Q_SIGNALS:
    // The catch-up of `peer` carried the whole backlog; `notCarried` are the
    // new rows held meanwhile that it did not send.
    void finished(QString peer, QList<Sync> notCarried);

private:
    void letGo(const QString &peer);

    SyncModel *m_journal;
    int m_batchRows = UnsentBacklog::DefaultBatchRows;
    // Running, or ended and kept until the first sending after it, which may
    // hold rows journalled before its end.
    QHash<QString, UnsentBacklog *> m_backlogs;
};
