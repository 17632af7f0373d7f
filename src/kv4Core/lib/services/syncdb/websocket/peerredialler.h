#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Dials lost peers again, on one schedule for every way a link fails: a link
// that dropped, and a dial that was refused, timed out or ended before its
// handshake. Each address ("host:port") is one target, whatever failed and
// however often, with the peer's sender identity when it is known; it is
// dialled at every pass of the timer while it is neither connected nor being
// dialled, until it is back or `MaxAttempts` dials are spent. A failure
// reported for an address keeps its count, so a peer that stays away is
// dialled `MaxAttempts` times in all; a target whose last dial is still under
// way is given up only once that dial has ended. The timer runs only while
// targets remain. It keeps MaxTargets at most: without a point secret anyone
// may announce addresses, so when all are taken a new target takes the place
// of the nameless one dialled most (a peer known by name is kept before any
// nameless one), and a nameless newcomer finds no place among named ones.
class PeerRedialler : public QObject
{
    Q_OBJECT
public:
    // Whether the target is connected now (`peerId` may be empty), and whether a dial of it is under way.
    using Connected = std::function<bool(const QString &peerId, const QString &host, quint16 port)>;
    using Dialling = std::function<bool(const QString &host, quint16 port)>;

    PeerRedialler(Connected connected, Dialling dialling, QObject *parent = nullptr);

    // A link to `host`:`port` failed; `peerId` names the peer when it is known.
    void schedule(const QString &host, quint16 port, const QString &peerId = {});
    // The peer is back: its targets, by address and by name, are forgotten.
    void forget(const QString &host, quint16 port, const QString &peerId);
    void clear();
    // One pass, as the timer makes it.
    void dialNow();
    void setInterval(int ms) { m_timer.setInterval(ms); }
    int targets() const { return int(m_targets.size()); }

    static constexpr int MaxAttempts = 12;
    static constexpr int IntervalMs = 5000;
    static constexpr int MaxTargets = 32;

Q_SIGNALS:
    // A dial of `host`:`port` for the peer `peerId` (empty when the target is
    // known by its address only): only that peer may be taken on the link.
    void dial(QString host, quint16 port, QString peerId);

private:
    struct Target
    {
        QString host;
        quint16 port = 0;
        QString peerId;
        int attempts = 0;
    };

    // Makes room for a new target (named or not); false when it finds none.
    bool makeRoom(bool named);

    Connected m_connected;
    Dialling m_dialling;
    QHash<QString, Target> m_targets;
    QTimer m_timer;
};
