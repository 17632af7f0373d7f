#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>

// Whether the terminals of the point can hear each other, as staff are told
// it: every problem that keeps a peer unheard is reported here under its
// cause, with the peer it concerns (its sender id or address; none for this
// terminal's own setting). `problems` gives staff one text per cause: what is
// wrong and what to do. A problem lasts while it is reported: it is over once
// the peer is heard from (`heard`), its cause is mended here (`mended`), or,
// for a peer's problem, LastsMs after it was last reported (the peer went
// quiet). At most PeersNamed peers are kept per cause, the latest, so a flood
// of refusals from any number of addresses keeps one entry per cause. A cause
// is logged when it begins, not per peer, and `changed` is announced at most
// once every AnnounceMs: the changes in between are announced together at
// its end. Main thread only.
class PeerSyncHealth : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList problems READ problems NOTIFY changed FINAL)
public:
    enum class Cause {
        // A peer's clock is apart from this terminal's by more than the time window.
        ClockApart,
        // This terminal's point secret is too short: peer synchronisation is off.
        ShortSecretHere,
        // A peer proves a point secret, this terminal has none.
        NoSecretHere,
        // This terminal has a point secret, a peer proves none.
        NoSecretThere,
        // A peer's proof does not hold: the two secrets differ.
        ProofRefused,
        // The file of the message counters was missing or damaged at this start.
        CountersLost,
        // The broker speaks only MQTT 3.1.1: it is told no bound on the size of a message.
        SizeBoundOff,
        // Another terminal runs with this terminal's id: the broker pushes each off for the other.
        TerminalIdTwice,
    };
    Q_ENUM(Cause)

    // Milliseconds since the epoch; the system clock unless a test sets another.
    using Clock = std::function<qint64()>;

    static constexpr qint64 LastsMs = 60 * 1000;
    static constexpr qsizetype PeersNamed = 3;
    static constexpr int AnnounceMs = 1000;

    explicit PeerSyncHealth(QObject *parent = nullptr);

    // The one entry point of a problem: `peer` (empty: this terminal) cannot be heard for `cause`.
    void report(PeerSyncHealth::Cause cause, const QString &peer = QString());
    // A message of `peer` was taken: its problems are over.
    void heard(const QString &peer);
    // The cause is mended here: its problem is over for every peer.
    void mended(PeerSyncHealth::Cause cause);
    // Every problem is over (the peer synchronisation stopped).
    void clear();

    bool has(PeerSyncHealth::Cause cause) const { return m_problems.count(cause) > 0; }
    QStringList problems() const;
    void setClock(Clock clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    void changed();

private:
    // Drops the peers' problems not reported for LastsMs.
    void expire();
    // The one place `changed` is emitted: at once, or at the end of the announce window.
    void announce();
    static QString text(Cause cause, const QString &peers);

    Clock m_clock;
    // Per cause, the peers and when each was last reported, the latest last.
    std::map<Cause, QList<QPair<QString, qint64>>> m_problems;
    QTimer m_expiry;
    QElapsedTimer m_announced;
    QTimer m_announceLater;
};
