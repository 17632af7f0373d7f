/*
 * Runs as a chain of callbacks over two slots: the batch read ahead (m_next) and the batch in
 * flight (m_inFlightRows). A read fills the first, sending moves it to the second and reads on,
 * and a confirmation sends the next, until an empty read leads to finish(). Starting, stopping and
 * finishing raise m_run; delayed callbacks compare it with the number they captured, so those of
 * an earlier run do nothing.
 */
#include "unsentbacklog.h"

#include "models/syncmodel/syncmodel.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"

#include <QTimer>

UnsentBacklog::UnsentBacklog(SyncModel *journal, QObject *parent, Rows rows)
    : QObject(parent), m_journal(journal), m_rows(rows)
{
}

void UnsentBacklog::start(Send send, InFlight inFlight)
{
    stop();
    m_send = std::move(send);
    m_inFlight = std::move(inFlight);
    m_running = true;
    read();
}

void UnsentBacklog::stop()
{
    end(false);
}

void UnsentBacklog::end(bool keepCarried)
{
    ++m_run;
    m_running = false;
    m_readAfter = 0;
    m_reading = false;
    m_readAll = false;
    m_next.clear();
    m_haveNext = false;
    m_inFlightRows.clear();
    m_inFlightId.clear();
    // After a normal finish the carried uuids stay, so notCarried() can still filter rows
    // announced late; the next start() clears them through stop().
    if (!keepCarried)
        m_carried.clear();
    m_held.clear();
}

QList<Sync> UnsentBacklog::notCarried(const QList<Sync> &rows) const
{
    QList<Sync> left;
    for (const Sync &row : rows) {
        if (!m_carried.contains(row.uuid))
            left << row;
    }
    return left;
}

void UnsentBacklog::hold(const QList<Sync> &rows)
{
    m_held << rows;
}

void UnsentBacklog::read()
{
    // At most one read runs and at most one batch waits, so callers need not check first.
    if (m_reading || m_readAll || m_haveNext)
        return;
    m_reading = true;
    const quint64 run = m_run;
    FutureRelay::whenFinished(this,
                              m_rows == Rows::HeldForPeers ? m_journal->heldForPeersAfter(m_readAfter, m_batchRows)
                                                           : m_journal->unsentAfter(m_readAfter, m_batchRows),
                              [this, run](QFuture<QList<Sync>> done) {
                                  if (run != m_run)
                                      return;
                                  if (done.isValid() && !done.isCanceled() && done.resultCount() > 0) {
                                      onRead(run, done.result());
                                      return;
                                  }
                                  // The read failed: tried again after a pause, from the same row.
                                  KV_LOG(LogWarning, "UnsentBacklog::read", "[SYNC] op=backlog status=read-failed");
                                  m_reading = false;
                                  QTimer::singleShot(RefusedResendMs, this, [this, run] {
                                      if (run == m_run)
                                          read();
                                  });
                              });
}

void UnsentBacklog::onRead(quint64 run, const QList<Sync> &rows)
{
    m_reading = false;
    if (rows.isEmpty()) {
        // A batch may still be unconfirmed here: sendNext() then returns at once, and confirm()
        // brings the run to finish().
        m_readAll = true;
        sendNext();
        return;
    }
    // Moves past rows skipped below as well. If all 500 rows read are in flight elsewhere, m_next
    // is empty and sendNext() reads on after them.
    m_readAfter = rows.constLast().id;
    const QSet<QString> inFlight = m_inFlight ? m_inFlight() : QSet<QString>();
    m_next.clear();
    for (const Sync &row : rows) {
        if (!inFlight.contains(row.uuid))
            m_next << row;
    }
    m_haveNext = true;
    if (run == m_run)
        sendNext();
}

void UnsentBacklog::sendNext()
{
    if (!m_running || !m_inFlightId.isEmpty())
        return;
    if (!m_haveNext) {
        if (m_readAll)
            finish();
        else
            read();
        return;
    }
    const QList<Sync> batch = std::exchange(m_next, {});
    m_haveNext = false;
    if (batch.isEmpty()) {
        read();
        return;
    }
    // A failed send has already stopped the run and cleared its state, so these rows must not be
    // entered as carried.
    if (!sendBatch(batch))
        return;
    for (const Sync &row : batch)
        m_carried.insert(row.uuid);
    KV_LOG(LogDebug, "UnsentBacklog::sendNext",
           "[SYNC] op=backlog request_id=" << m_inFlightId << " count=" << batch.size() << " after=" << m_readAfter);
    // The next batch is read while the receiver takes this one.
    read();
}

bool UnsentBacklog::confirm(const QString &requestId, bool ok)
{
    if (!m_running || requestId.isEmpty() || requestId != m_inFlightId)
        return false;
    m_inFlightId.clear();
    if (ok) {
        m_inFlightRows.clear();
        sendNext();
        return true;
    }
    // Not kept there: the same rows go again after a pause, before any later one.
    const quint64 run = m_run;
    m_inFlightId = QStringLiteral("refused");
    QTimer::singleShot(RefusedResendMs, this, [this, run] {
        if (run == m_run)
            sendBatch(m_inFlightRows);
    });
    return true;
}

bool UnsentBacklog::sendBatch(const QList<Sync> &rows)
{
    // The id is known only once m_send returns; a confirmation arriving inside the call would
    // match nothing.
    const QString requestId = m_send(rows);
    if (requestId.isEmpty()) {
        stop();
        return false;
    }
    m_inFlightId = requestId;
    m_inFlightRows = rows;
    return true;
}

void UnsentBacklog::finish()
{
    // Worked out before end() clears m_held. The signal comes last, so a slot may start a new run.
    const QList<Sync> left = notCarried(m_held);
    KV_LOG(LogDebug, "UnsentBacklog::finish",
           "[SYNC] op=backlog status=done carried=" << m_carried.size() << " held=" << m_held.size());
    end(true);
    Q_EMIT finished(left);
}
