#pragma once

#include "entities/sync.h"
#include "services/syncdb/shared/syncoutbox.h"
#include "services/syncdb/websocket/unsentbacklog.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class SyncModel;

// The road of this terminal's own journal rows to the master it follows, and
// its one owner. A row journalled here while not master waits for the quiet
// period (SyncOutbox), then goes to the master in a change set of this
// terminal's own; the master's "ok" marks it kept here (or done, for a table
// the back office never returns), a refusal sends the same set again after a
// pause. Whenever the master changes or links again, every unsent row goes to
// it from the beginning of the journal, batch after confirmed batch
// (UnsentBacklog). Rows kept for a master that is no longer the one followed
// are unsent again and carried by that backlog. A row the exchange has in a
// request meanwhile is carried again once that is over.
//
// Every move of a row asks the journal's road (JournalRoad): taken on the road
// to the master when offered, off it when answered, refused or when the
// answer will never come. A set sent and not answered when the link to the
// master ends, or when this road stops, leaves its rows to the roads that
// are left: nothing stays on a road no one walks.
//
// The link is the caller's: it tells which master this terminal follows,
// builds and sends the sets, and hands this terminal's rows to its peers as master.
class OwnSetsToMaster : public QObject
{
    Q_OBJECT
public:
    struct Link
    {
        // The master this terminal sends to; empty when it is master itself or follows none.
        std::function<QString()> master;
        std::function<bool()> isMaster;
        // Whether the peer `id` is linked.
        std::function<bool(const QString &id)> linked;
        // A change set of this terminal's own of `rows`, its request id under "request_id".
        std::function<QJsonObject(const QList<Sync> &rows)> ownSet;
        // Sends `message` to the peer `to`.
        std::function<void(const QJsonObject &message, const QString &to)> send;
        // As master: this terminal's new rows go to every peer and client.
        std::function<void(const QList<Sync> &rows)> broadcast;
    };

    // How long a set the master refused, or rows the exchange held, wait before they go again.
    static constexpr int RefusedResendMs = 1500;

    OwnSetsToMaster(SyncModel *journal, Link link, QObject *parent = nullptr);
    ~OwnSetsToMaster() override;

    void setBatchRows(int rows) { m_backlog.setBatchRows(rows); }

    // Rows just journalled here. While sending is off they wait for nobody,
    // and stay the exchange's.
    void journalled(const QList<Sync> &rows, bool sendEnabled);
    // The rows waiting for the quiet period go now.
    void flush();
    // Follows the master the link names now: kept rows owed to another are
    // released, and a new master hears the backlog.
    void followMaster();
    // The peer `id` linked again: when the backlog went to it, the next
    // election carries the backlog from its beginning.
    void relinked(const QString &id);
    // The sets sent and not answered will never be: their rows leave the road.
    void unanswerable();
    // The answer to `requestId`; false when that was no set of this road.
    bool answered(const QString &requestId, bool ok);
    // The peer a set of this road went to; none for another request.
    std::optional<QString> sentTo(const QString &requestId) const;
    // Whether the backlog to the master is under way, or waits for the kept rows released.
    bool carrying() const { return m_releasing > 0 || m_backlog.running(); }
    // Ends the road: nothing waits, nothing is in flight, the backlog ends.
    void stop();

private:
    // A change set of this terminal's own sent and not yet answered.
    struct Sent
    {
        QString requestId;
        QJsonObject message;
        QStringList uuids;
        QString to;
    };

    // Sends `rows` to `to`; the request id, or empty when `to` is not linked.
    QString sendRowsTo(const QList<Sync> &rows, const QString &to);
    void startBacklog(const QString &master);
    void onBacklogFinished(const QList<Sync> &notCarried);
    // Rows the exchange had in a request go with the backlog again, after RefusedResendMs.
    void carryAgainLater();
    void carryAgain();
    // A set the master refused goes to the master followed then, after RefusedResendMs.
    void resendLater(const Sent &refused);
    void resend(const QString &requestId);
    // The master stored these rows for the back office.
    void storedByMaster(const QList<QString> &uuids);
    void forgetSent(const std::function<bool(const Sent &)> &which);
    QSet<QString> rowsInFlight() const;
    void leaveRoad(const QList<QString> &uuids);
    void leaveRoad(const QList<Sync> &rows);
    void leaveEveryRoad();

    SyncModel *m_journal;
    Link m_link;
    // Rows journalled here waiting for the quiet period.
    SyncOutbox m_outbox;
    // The unsent rows on their way to the master `m_backlogTo`.
    UnsentBacklog m_backlog;
    QString m_backlogTo;
    bool m_carryAgain = false;
    // Releases of kept rows under way, each to start the backlog once done.
    int m_releasing = 0;
    // In the order sent.
    QList<Sent> m_sent;
    // Refused, waiting to go again.
    QList<Sent> m_refused;
};
