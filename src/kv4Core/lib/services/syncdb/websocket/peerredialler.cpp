/*
 * Keeps a table of failed addresses and walks it at each timer tick, dropping, skipping or
 * dialling each entry. Scheduling adds or refreshes an entry and starts the timer; a pass that
 * leaves the table empty stops it. The dialling itself is left to the receiver of the signal, and
 * the two callbacks given at construction report how each address stands.
 */
#include "peerredialler.h"

#include "shared/logmessage.h"

namespace {
QString addressKey(const QString &host, quint16 port)
{
    return QStringLiteral("%1:%2").arg(host).arg(port);
}
} // namespace

PeerRedialler::PeerRedialler(Connected connected, Dialling dialling, QObject *parent)
    : QObject(parent), m_connected(std::move(connected)), m_dialling(std::move(dialling))
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PeerRedialler::dialNow);
}

void PeerRedialler::schedule(const QString &host, quint16 port, const QString &peerId)
{
    if (host.isEmpty() || port == 0)
        return;
    const QString key = addressKey(host, port);
    // makeRoom comes last because it evicts a target: an address already in the table needs no
    // room and is refreshed even when the table is full.
    if (!m_targets.contains(key) && m_targets.size() >= MaxTargets && !makeRoom(!peerId.isEmpty())) {
        KV_LOG(LogDebug, "WebSocketPeer::scheduleReconnect",
               "[SYNC][WEBSOCKET] op=schedule_reconnect id=" << key << " status=full");
        return;
    }
    Target &target = m_targets[key];
    target.host = host;
    target.port = port;
    // A failure reported without a name must not wipe one learned earlier.
    if (!peerId.isEmpty())
        target.peerId = peerId;
    // Starting a running timer would begin its interval afresh, so frequent failures could keep
    // putting the pass off.
    if (!m_timer.isActive())
        m_timer.start();
    KV_LOG(LogDebug, "WebSocketPeer::scheduleReconnect",
           "[SYNC][WEBSOCKET] op=schedule_reconnect id=" << key << " peer=" << target.peerId
                                                         << " attempts=" << target.attempts);
}

bool PeerRedialler::makeRoom(bool named)
{
    auto victim = m_targets.end();
    for (auto it = m_targets.begin(); it != m_targets.end(); ++it) {
        // Nameless goes before named, then more attempts before fewer: of named with 9, nameless
        // with 3 and nameless with 5, the last is chosen.
        const bool better = victim == m_targets.end() || (victim->peerId.isEmpty() == it->peerId.isEmpty()
                                                              ? it->attempts > victim->attempts
                                                              : it->peerId.isEmpty());
        if (better)
            victim = it;
    }
    if (victim == m_targets.end() || (!victim->peerId.isEmpty() && !named))
        return false;
    m_targets.erase(victim);
    return true;
}

void PeerRedialler::forget(const QString &host, quint16 port, const QString &peerId)
{
    m_targets.remove(addressKey(host, port));
    // Going on with an empty name would match and remove every nameless target.
    if (peerId.isEmpty())
        return;
    m_targets.removeIf([&](const QHash<QString, Target>::iterator it) { return it->peerId == peerId; });
}

void PeerRedialler::clear()
{
    m_timer.stop();
    m_targets.clear();
}

void PeerRedialler::dialNow()
{
    // Dialled after the pass: a dial that fails at once schedules its target again.
    QList<Target> dials;
    for (auto it = m_targets.begin(); it != m_targets.end();) {
        if (m_connected(it->peerId, it->host, it->port)) {
            it = m_targets.erase(it);
            continue;
        }
        // A dial under way is waited for, the last one included: its failure
        // finds its target and keeps its count.
        if (m_dialling(it->host, it->port)) {
            ++it;
            continue;
        }
        // Tested before the count rises: the twelfth dial leaves 12, and a later pass that finds
        // it ended drops the target.
        if (it->attempts >= MaxAttempts) {
            KV_LOG(LogDebug, "WebSocketPeer::tryReconnect",
                   "[SYNC][WEBSOCKET] op=reconnect id=" << it.key() << " status=give-up");
            it = m_targets.erase(it);
            continue;
        }
        ++it->attempts;
        KV_LOG(LogDebug, "WebSocketPeer::tryReconnect",
               "[SYNC][WEBSOCKET] op=reconnect id=" << it.key() << " host=" << it->host << " port=" << it->port
                                                    << " attempt=" << it->attempts);
        // A copy, since a slot may erase or add targets while the dials are sent out.
        dials << *it;
        ++it;
    }
    if (m_targets.isEmpty())
        m_timer.stop();
    for (const Target &target : std::as_const(dials))
        Q_EMIT dial(target.host, target.port, target.peerId);
}
