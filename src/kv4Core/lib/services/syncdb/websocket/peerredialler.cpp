#include "peerredialler.h"

#include "shared/logmessage.h"

#include <algorithm>

PeerRedialler::PeerRedialler(Connected connected, Dialling dialling, QObject *parent)
    : QObject(parent), m_connected(std::move(connected)), m_dialling(std::move(dialling))
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PeerRedialler::dialNow);
}

void PeerRedialler::schedule(const QString &key, const QString &host, quint16 port)
{
    if (host.isEmpty() || port == 0)
        return;
    Target &target = m_targets[key];
    target.host = host;
    target.port = port;
    if (!m_timer.isActive())
        m_timer.start();
    KV_LOG(LogDebug, "WebSocketPeer::scheduleReconnect",
           "[SYNC][WEBSOCKET] op=schedule_reconnect id=" << key << " host=" << host << " port=" << port);
}

void PeerRedialler::forget(const QString &key)
{
    m_targets.remove(key);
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
        if (it->attempts >= MaxAttempts) {
            KV_LOG(LogDebug, "WebSocketPeer::tryReconnect",
                   "[SYNC][WEBSOCKET] op=reconnect id=" << it.key() << " status=give-up");
            it = m_targets.erase(it);
            continue;
        }
        if (m_connected(it.key(), it->host, it->port)) {
            it = m_targets.erase(it);
            continue;
        }
        // One dial per address, though a peer may be kept under two keys.
        const bool dialled = std::any_of(dials.cbegin(), dials.cend(), [&](const Target &target) {
            return target.host == it->host && target.port == it->port;
        });
        if (!dialled && !m_dialling(it->host, it->port)) {
            ++it->attempts;
            KV_LOG(LogDebug, "WebSocketPeer::tryReconnect",
                   "[SYNC][WEBSOCKET] op=reconnect id=" << it.key() << " host=" << it->host << " port=" << it->port
                                                        << " attempt=" << it->attempts);
            dials << *it;
        }
        ++it;
    }
    if (m_targets.isEmpty())
        m_timer.stop();
    for (const Target &target : std::as_const(dials))
        Q_EMIT dial(target.host, target.port);
}
