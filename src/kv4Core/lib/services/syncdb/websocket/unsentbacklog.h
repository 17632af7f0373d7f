#pragma once

#include "entities/sync.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class SyncModel;

// Carries this terminal's unsent journal rows to one receiver (the master, the
// terminal a waiter client talks to, or a peer that linked to this terminal
// while it is master) until none is left: a batch at a
// time in journal order, each batch sent once the receiver confirmed the one
// before, so the rows of one record arrive in the order they were written and
// each row goes once. The batch after the one in flight is read while the
// receiver works. A batch the receiver could not keep is sent again after a
// pause. Rows journalled while the backlog runs are held back (`hold`): the
// backlog reads them from the journal in their place, and those it did not
// reach come out with `finished`. A row announced after the backlog carried
// it is not sent again either (`notCarried`), until the next start.
class UnsentBacklog : public QObject
{
    Q_OBJECT
public:
    // Sends a batch; the request id its confirmation will carry, or empty when
    // it could not go (no receiver): the backlog then ends.
    using Send = std::function<QString(const QList<Sync> &rows)>;
    // The uuids of the rows on their way already (sent before the backlog
    // began, to another terminal): the backlog leaves them to that send.
    using InFlight = std::function<QSet<QString>()>;

    static constexpr int DefaultBatchRows = 500;
    static constexpr int RefusedResendMs = 1500;

    // Which rows of the journal it carries: this terminal's unsent rows (to
    // the master), or every row it holds for its peers, unsent or kept (a
    // master's catch-up of a peer).
    enum class Rows { Unsent, HeldForPeers };

    explicit UnsentBacklog(SyncModel *journal, QObject *parent = nullptr, Rows rows = Rows::Unsent);

    // Starts from the beginning of the journal; a backlog running is let go first.
    void start(Send send, InFlight inFlight = {});
    // Ends it: nothing more is sent, and the rows held are forgotten (they stay unsent).
    void stop();
    bool running() const { return m_running; }
    void setBatchRows(int rows) { m_batchRows = rows > 0 ? rows : DefaultBatchRows; }

    // The receiver's answer to `requestId`; false when that was no batch of
    // this backlog. Where the receiver takes the rows on for the back office,
    // the caller marks the rows of a confirmed batch sent.
    bool confirm(const QString &requestId, bool ok);
    // Rows journalled while the backlog runs, held back until it ends.
    void hold(const QList<Sync> &rows);
    // Of `rows`, those this run of the backlog has not sent.
    QList<Sync> notCarried(const QList<Sync> &rows) const;

Q_SIGNALS:
    // A read found no row left; `notCarried` are the rows held that the backlog did not send.
    void finished(QList<Sync> notCarried);

private:
    void read();
    void onRead(quint64 run, const QList<Sync> &rows);
    void sendNext();
    // Sends `rows` as the batch in flight; false (the backlog ends) when they could not go.
    bool sendBatch(const QList<Sync> &rows);
    void finish();
    // Ends the run; `keepCarried` keeps what it sent for `notCarried`.
    void end(bool keepCarried);

    SyncModel *m_journal;
    Rows m_rows;
    Send m_send;
    InFlight m_inFlight;
    int m_batchRows = DefaultBatchRows;
    bool m_running = false;
    // Bumped at every start and stop: a read of an earlier run is dropped.
    quint64 m_run = 0;
    qint64 m_readAfter = 0;
    bool m_reading = false;
    bool m_readAll = false;
    // The batch read and not sent yet, and the one sent and not confirmed.
    QList<Sync> m_next;
    bool m_haveNext = false;
    QList<Sync> m_inFlightRows;
    QString m_inFlightId;
    QSet<QString> m_carried;
    QList<Sync> m_held;
};
