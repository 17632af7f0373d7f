#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QQueue>
#include <QString>

#include <functional>
#include <set>

// The point secret on the MQTT messages of the point. With a secret, every
// message a terminal publishes (data, confirmation, heartbeat) is sealed
// (MqttSeal: AES-256-GCM under a key derived from the secret, bound to its
// topic): inside, the message names its sender in "from" and carries "auth":
// {"counter": text, "time": text}, where "time" is the sender's clock in
// milliseconds since the epoch and "counter" a number that grows with every
// message of the sender (and across its restarts, as it starts from the
// clock). A terminal with a secret takes a message only when it opens with
// the key, its time is within WindowMs of this terminal's clock and its
// counter was not taken from that sender before (nor is below the lowest one
// still remembered): a replayed message is refused. A terminal without the
// secret reads nothing of a sealed message.
//
// Kept in a file (`keepIn`), the highest counter taken from each sender and
// the last one this terminal sealed outlive a restart: after it, a sender's
// counters up to the highest taken before are refused, and this terminal's
// own go on above its last even when its clock was set back. The file is
// written whole (DurableFile) ahead of use: a counter beyond what it holds
// writes that counter plus KeepAhead before the message is taken (or sealed),
// so a sender's steady stream costs one write per KeepAhead of its counters
// (about a second of its clock), not one a message. After a kill, a sender's
// counters up to the mark written ahead are refused, though not all were
// taken; `settle` (at a stop) writes the exact highest ones, so a restart
// refuses only what was taken. The file holds at most MaxSenders senders: a
// message that cannot be recorded is refused, and the failure goes to the
// fault report (`reportFaultsTo`), never to the log line by line. Its last
// line is the SHA-256 of the lines before it. A file missing, cut, garbled or
// changed by hand (a counter raised) is read as nothing, and its start time
// becomes the floor: for the time window after it, no message whose "time"
// (the sender's clock) is before it is taken from anyone, as none of those can
// then be told from a replay; a sender whose clock runs ahead by a few minutes
// can thus have a message sealed that much before the start taken. The floor is
// kept in the file while it holds.
class MqttMessageProof
{
public:
    enum class Verdict { Valid, Unsigned, Unproven, OutOfWindow, Replayed, Unrecorded, BeforeStart };
    // What keepIn found: the file whole, none, or one it could not trust.
    enum class Kept { Whole, Missing, Damaged };

    static constexpr qint64 WindowMs = 10 * 60 * 1000;
    // How far beyond a counter the file is written ahead (a second of a sender's clock).
    static constexpr qint64 KeepAhead = 1000;
    // Counters remembered for each sender; beyond it the lowest go, and no
    // counter under the highest forgotten is taken.
    static constexpr qsizetype RememberedCounters = 4096;
    static constexpr qsizetype MaxSenders = 256;
    // A sender named longer than this is no terminal's and is refused unread.
    static constexpr qsizetype MaxSenderChars = 128;
    // More than the file ever holds: what is longer is cut, and so damaged.
    static constexpr qint64 MaxFileBytes = MaxSenders * (MaxSenderChars * 4 + 32) + 256;

    explicit MqttMessageProof(QByteArray secret = {});

    // Keeps the counters in `path` from now on, taking up what it holds;
    // `startMs` (this terminal's start) is the floor when it holds nothing
    // that can be trusted.
    Kept keepIn(const QString &path, qint64 startMs);
    const QString &path() const { return m_path; }
    // Where a failed write of the file is told (its error text).
    void reportFaultsTo(std::function<void(const QString &)> report) { m_reportFault = std::move(report); }
    // Writes the exact highest counters in place of the marks written ahead.
    void settle();

    // Whether a secret is set: only then are messages sealed and checked.
    bool enabled() const { return !m_secret.isEmpty(); }
    const QByteArray &secret() const { return m_secret; }

    // `message` (which names its sender in "from") with its counter and time,
    // sealed for `topic`; empty when the cipher failed.
    QByteArray seal(const QString &topic, QJsonObject message, qint64 nowMs);
    // Opens a received payload into `*message`: Valid, Unsigned when it is
    // not sealed, Unproven when it does not open with the key (or holds no
    // JSON object). Nothing is remembered: `check` decides on what it holds.
    Verdict unseal(const QString &topic, const QByteArray &payload, QJsonObject *message) const;
    // Whether an opened message carries a time within WindowMs of `nowMs`.
    static bool inWindow(const QJsonObject &message, qint64 nowMs);
    // Checks the counter and time of an opened message; a valid one is
    // remembered against replay.
    Verdict check(const QJsonObject &message, qint64 nowMs);
    // Forgets a valid message taken before, so that it is taken when it comes
    // again (its pass did not store it).
    void forget(const QJsonObject &message);

    // The refusal as the log writes it.
    static const char *reason(Verdict verdict);

private:
    struct Window
    {
        std::set<qint64> taken;
        qint64 floor = 0;
        // The highest counter the file holds for the sender.
        qint64 kept = 0;
    };

    Window &windowOf(const QString &sender);
    // Raises the sender's kept counter to `counter` and writes the file; false
    // when it could not be written (the counter is then not kept).
    bool keep(const QString &sender, qint64 counter);
    bool store() const;
    // The highest counter of `sender` used: taken from it, or sealed here.
    qint64 highestUsed(const QString &sender, const Window &window) const;
    Kept lost(Kept kept, qint64 startMs);
    void holdFloor(qint64 floorMs, qint64 startMs);
    bool floorHolds() const;
    static QByteArray checksum(const QByteArray &body);

    QByteArray m_secret;
    QByteArray m_key;
    QString m_path;
    qint64 m_lastCounter = 0;
    // The sender this terminal seals as.
    QString m_ownSender;
    std::function<void(const QString &)> m_reportFault;
    QHash<QString, Window> m_windows;
    QQueue<QString> m_senders;
    // No message sealed before it is taken while m_floorHeld has not run WindowMs.
    qint64 m_floorMs = 0;
    QElapsedTimer m_floorHeld;
};
