/*
 * Keeps a map from peer to backlog object and routes starts, answers and new rows to the right
 * one. A backlog that finishes stays in the map, so that toSend can still filter the first rows
 * after it; letGo is the one way out.
 */
#include "peercatchups.h"

PeerCatchUps::PeerCatchUps(SyncModel *journal, QObject *parent) : QObject(parent), m_journal(journal) {}

void PeerCatchUps::start(const QString &peer, UnsentBacklog::Send send)
{
    letGo(peer);
    auto *backlog = new UnsentBacklog(m_journal, this, UnsentBacklog::Rows::HeldForPeers);
    backlog->setBatchRows(m_batchRows);
    connect(backlog, &UnsentBacklog::finished, this,
            [this, peer](const QList<Sync> &notCarried) { Q_EMIT finished(peer, notCarried); });
    m_backlogs.insert(peer, backlog);
    backlog->start(std::move(send));
}

void PeerCatchUps::stop(const QString &peer)
{
    letGo(peer);
}

void PeerCatchUps::stopAll()
{
    // A copy of the keys, because letGo removes entries from the map during the loop.
    const QStringList peers = m_backlogs.keys();
    for (const QString &peer : peers)
        letGo(peer);
}

void PeerCatchUps::letGo(const QString &peer)
{
    // Taken out of the map before it is stopped, so a lookup made meanwhile no longer finds it.
    UnsentBacklog *backlog = m_backlogs.take(peer);
    if (!backlog)
        return;
    backlog->stop();
    // It may be the one calling here (its sending found the peer gone).
    backlog->deleteLater();
}

QStringList PeerCatchUps::running() const
{
    QStringList peers;
    for (auto it = m_backlogs.cbegin(); it != m_backlogs.cend(); ++it) {
        if (it.value()->running())
            peers << it.key();
    }
    return peers;
}

void PeerCatchUps::setBatchRows(int rows)
{
    // Zero or less falls back to the default size; the value also applies to backlogs started
    // later.
    m_batchRows = rows > 0 ? rows : UnsentBacklog::DefaultBatchRows;
    for (UnsentBacklog *backlog : std::as_const(m_backlogs))
        backlog->setBatchRows(m_batchRows);
}

bool PeerCatchUps::confirm(const QString &peer, const QString &requestId, bool ok)
{
    UnsentBacklog *backlog = m_backlogs.value(peer);
    return backlog && backlog->confirm(requestId, ok);
}

QList<Sync> PeerCatchUps::toSend(const QString &peer, const QList<Sync> &rows)
{
    UnsentBacklog *backlog = m_backlogs.value(peer);
    if (!backlog)
        return rows;
    if (backlog->running()) {
        backlog->hold(rows);
        return {};
    }
    // The rows journalled before the catch-up ended are announced before it
    // reads them, so they are all in this sending: the catch-up is done with.
    const QList<Sync> left = backlog->notCarried(rows);
    // Only after notCarried has been asked. If rows 5, 6 and 7 come and 5 and 6 were carried, 7 is
    // returned, and the next call returns its rows whole.
    letGo(peer);
    return left;
}
