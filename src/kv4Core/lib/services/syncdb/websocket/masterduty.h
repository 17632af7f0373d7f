#pragma once

#include "entities/sync.h"
#include "services/syncdb/websocket/peercatchups.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class SyncModel;

// What a terminal owes its peers while it is master, decided from the state
// alone: this terminal's role and the links to its peers. Whatever order the
// links, quits, restarts and role changes come in, every change of either is
// handed here whole (`setState`) and the state is looked at again:
// - as master, every linked peer is caught up, once per link, with every row
//   this terminal holds that the back office has not taken (its unsent rows
//   and those it keeps for its peers): on becoming master, on a peer linking,
//   on a link that dropped and came back;
// - once master for ReleaseKeptMs without a break, the rows kept for the
//   peers (changes another master took on for the back office, which may be
//   gone) are taken on for the back office here, after every change set being
//   applied at that moment. A terminal that starts is master alone until its
//   peers link: the pause keeps it from taking on, and sending the back office
//   again, what a master still linked has taken on already, and lets its
//   exchange see first which of them a lost master gave the back office. Its
//   own kept changes a terminal that knew the master that stored them takes
//   on at once (JournalRoad::follow, in the peer);
// - not master, nothing runs: this terminal's rows go to the master instead.
class MasterDuty : public QObject
{
    Q_OBJECT
public:
    // Sends one batch of a catch-up to `peer`, addressed so that it answers;
    // the request id, or empty when it could not go.
    using SendBatch = std::function<QString(const QString &peer, const QList<Sync> &rows)>;
    // Sends the rows journalled during a catch-up that it did not carry.
    using SendRows = std::function<void(const QString &peer, const QList<Sync> &rows)>;

    MasterDuty(SyncModel *journal, SendBatch sendBatch, SendRows sendRows, QObject *parent = nullptr);

    // The state: whether this terminal is master, and each linked peer with
    // the serial of its link (a new link to the same peer has a new one).
    void setState(bool master, const QHash<QString, quint64> &links);
    // Ends every catch-up and forgets the state (the transport stops).
    void stop();

    // The answer of `peer` to a batch; false when it was none of its catch-up.
    bool confirm(const QString &peer, const QString &requestId, bool ok);
    // Of the master's new `rows`, those to send to `peer` now (see PeerCatchUps::toSend).
    QList<Sync> toSend(const QString &peer, const QList<Sync> &rows);
    // The peers being caught up.
    QStringList catchingUp() const { return m_catchUps.running(); }
    void setBatchRows(int rows) { m_catchUps.setBatchRows(rows); }
    void setReleaseKeptDelay(int ms) { m_releaseKept.setInterval(ms); }

    static constexpr int ReleaseKeptMs = 20000;

private:
    void evaluate(bool becameMaster);
    // Hands the kept rows to the back office, in its place among the writes.
    void releaseKept();

    SyncModel *m_journal;
    SendBatch m_sendBatch;
    PeerCatchUps m_catchUps;
    QTimer m_releaseKept;
    bool m_master = false;
    QHash<QString, quint64> m_links;
    // The link each peer's catch-up was started on, while master.
    QHash<QString, quint64> m_caughtUpOn;
};
