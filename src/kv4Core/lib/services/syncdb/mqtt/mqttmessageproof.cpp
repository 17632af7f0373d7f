/*
 * Seals outgoing JSON messages under a key made from a shared secret and decides whether an
 * incoming one is genuine, timely and new. An incoming message is first opened by unseal, which
 * records nothing, then judged by check, which notes its counter; forget takes that note back.
 * Both directions share one window of counters for each sender, and a small file keeps one number
 * per sender so that a restart does not admit old counters again. keepIn clears the windows before
 * loading that file, so it belongs before the first seal or check.
 */
#include "mqttmessageproof.h"

#include "services/syncdb/mqtt/mqttseal.h"

#include "shared/durablefile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <cstdlib>

namespace {

const QString AuthKey = QStringLiteral("auth");
const QString CounterKey = QStringLiteral("counter");
const QString TimeKey = QStringLiteral("time");
const QString FromKey = QStringLiteral("from");
// Sender lines begin with a digit, so neither tag can be mistaken for one.
const QByteArray FloorTag("floor ");
const QByteArray SumTag("sum ");

// A decimal number as the "auth" member carries it; false when it is none.
bool number(const QJsonValue &value, qint64 *out)
{
    const QString text = value.toString();
    bool ok = false;
    *out = text.toLongLong(&ok);
    // Printing the number back admits one spelling only: "007" parses as 7 but prints as "7", so
    // it is refused. A JSON number fails too, as toString gives an empty text for it.
    return ok && *out > 0 && text == QString::number(*out);
}

} // namespace

// The key is made from the member because the parameter has been moved from by then; this needs
// m_secret declared before m_key.
MqttMessageProof::MqttMessageProof(QByteArray secret)
    : m_secret(std::move(secret)), m_key(MqttSeal::messageKey(m_secret))
{
}

MqttMessageProof::Kept MqttMessageProof::keepIn(const QString &path, qint64 startMs)
{
    m_path = path;
    m_windows.clear();
    m_senders.clear();
    m_floorMs = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.exists() ? lost(Kept::Damaged, startMs) : lost(Kept::Missing, startMs);
    // A file longer than MaxFileBytes is cut here, loses its checksum line and so counts as
    // damaged.
    QList<QByteArray> lines = file.read(MaxFileBytes).split('\n');
    // Whole when its last line is the checksum of everything before it.
    if (lines.size() < 2 || !lines.takeLast().isEmpty() || !lines.last().startsWith(SumTag))
        return lost(Kept::Damaged, startMs);
    const QByteArray sum = lines.takeLast().mid(SumTag.size());
    QByteArray body;
    for (const QByteArray &line : std::as_const(lines))
        body += line + '\n';
    if (sum != checksum(body))
        return lost(Kept::Damaged, startMs);
    // One sender a line, oldest first: its highest counter, a space, its name.
    for (const QByteArray &bytes : std::as_const(lines)) {
        qint64 counter = 0;
        if (bytes.startsWith(FloorTag)) {
            if (number(QString::fromLatin1(bytes.mid(FloorTag.size())), &counter))
                holdFloor(counter, startMs);
            continue;
        }
        const QString line = QString::fromUtf8(bytes);
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const QString sender = line.mid(space + 1);
        if (m_senders.size() == MaxSenders || space <= 0 || !number(line.left(space), &counter) ||
            sender.isEmpty() || sender.size() > MaxSenderChars || m_windows.contains(sender))
            continue;
        m_senders.enqueue(sender);
        // The file holds no single counters, so the stored number becomes the floor and everything
        // up to it is refused as replayed.
        m_windows.insert(sender, Window{{}, counter, counter});
    }
    return Kept::Whole;
}

MqttMessageProof::Kept MqttMessageProof::lost(Kept kept, qint64 startMs)
{
    m_windows.clear();
    m_senders.clear();
    // With the counters gone, the start time stands in for them: check refuses what was sealed
    // earlier.
    holdFloor(startMs, startMs);
    // Written at once, so a restart before the next message keeps the floor.
    if (enabled())
        store();
    return kept;
}

void MqttMessageProof::holdFloor(qint64 floorMs, qint64 startMs)
{
    // A floor older than the time window refuses nothing the window takes; one
    // ahead of this start (the clock set back since) holds from this start.
    if (floorMs + WindowMs < startMs)
        return;
    m_floorMs = std::min(floorMs, startMs);
    m_floorHeld.start();
}

bool MqttMessageProof::floorHolds() const
{
    // Once the time window has passed on the running clock, whatever was
    // sealed before the floor is outside it, even if the wall clock was wrong.
    return m_floorMs > 0 && m_floorHeld.isValid() && !m_floorHeld.hasExpired(WindowMs);
}

QByteArray MqttMessageProof::checksum(const QByteArray &body)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

QByteArray MqttMessageProof::seal(const QString &topic, QJsonObject message, qint64 nowMs)
{
    const QString from = message.value(FromKey).toString();
    m_ownSender = from;
    // Above the last counter sealed before a restart too (what the file held then).
    const auto own = m_windows.constFind(from);
    const qint64 before = own != m_windows.constEnd() ? own->floor : 0;
    const qint64 kept = own != m_windows.constEnd() ? own->kept : 0;
    // Counters follow the clock but still rise when it stands still or goes back: after 5000, a
    // message at time 4000 gets 5001.
    m_lastCounter = std::max({m_lastCounter + 1, nowMs, before + 1});
    // Not written (a full disk, reported): the message goes all the same, the
    // counter stays above it while the program runs, and after a restart
    // peers refuse a counter used again until the clock has passed it.
    if (!m_path.isEmpty() && m_lastCounter > kept)
        keep(from, m_lastCounter + KeepAhead);
    // Decimal strings keep all 64 bits, where a JSON number read as a double is exact only up to
    // 2^53.
    message.insert(AuthKey,
                   QJsonObject{{CounterKey, QString::number(m_lastCounter)}, {TimeKey, QString::number(nowMs)}});
    return MqttSeal::seal(m_key, topic, QJsonDocument(message).toJson(QJsonDocument::Compact));
}

MqttMessageProof::Verdict MqttMessageProof::unseal(const QString &topic, const QByteArray &payload,
                                                   QJsonObject *message) const
{
    if (!MqttSeal::isSealed(payload))
        return Verdict::Unsigned;
    const std::optional<QByteArray> plain = MqttSeal::open(m_key, topic, payload);
    if (!plain)
        return Verdict::Unproven;
    const QJsonDocument document = QJsonDocument::fromJson(*plain);
    if (!document.isObject())
        return Verdict::Unproven;
    *message = document.object();
    return Verdict::Valid;
}

bool MqttMessageProof::inWindow(const QJsonObject &message, qint64 nowMs)
{
    qint64 time = 0;
    // The limit counts in both directions, so a sender's clock may also run ahead. number() admits
    // only positive times, so the subtraction cannot overflow for a positive nowMs.
    return number(message.value(AuthKey).toObject().value(TimeKey), &time) && std::abs(nowMs - time) <= WindowMs;
}

MqttMessageProof::Verdict MqttMessageProof::check(const QJsonObject &message, qint64 nowMs)
{
    const QJsonObject auth = message.value(AuthKey).toObject();
    qint64 counter = 0;
    qint64 time = 0;
    const QString from = message.value(FromKey).toString();
    if (from.isEmpty() || from.size() > MaxSenderChars || !number(auth.value(CounterKey), &counter) ||
        !number(auth.value(TimeKey), &time))
        return Verdict::Unsigned;
    if (!inWindow(message, nowMs))
        return Verdict::OutOfWindow;
    if (time < m_floorMs && floorHolds())
        return Verdict::BeforeStart;
    // This comes after the tests above because a new sender's window can push out the oldest one.
    Window &window = windowOf(from);
    // Order does not matter above the floor: with floor 10 and 12 and 15 taken, 14 is accepted
    // while 9 and 12 are replays.
    if (counter <= window.floor || window.taken.contains(counter))
        return Verdict::Replayed;
    // The record is written before the message is accepted. If that fails the counter is not
    // taken, so the same message can be tried again.
    if (counter > window.kept && !m_path.isEmpty() && !keep(from, counter + KeepAhead))
        return Verdict::Unrecorded;
    window.taken.insert(counter);
    if (qsizetype(window.taken.size()) > RememberedCounters) {
        // The smallest counter becomes the new floor. With room for three, taking 12 after 5, 8
        // and 9 leaves floor 5 and 8, 9, 12.
        window.floor = *window.taken.begin();
        window.taken.erase(window.taken.begin());
    }
    return Verdict::Valid;
}

void MqttMessageProof::forget(const QJsonObject &message)
{
    const auto found = m_windows.find(message.value(FromKey).toString());
    qint64 counter = 0;
    if (found == m_windows.end() || !number(message.value(AuthKey).toObject().value(CounterKey), &counter))
        return;
    found->taken.erase(counter);
    // Once forgotten, the counter is not refused after a restart either.
    const qint64 highest = highestUsed(found.key(), *found);
    // With floor 10, only 20 taken and 50 recorded, forgetting 20 records 10. If 30 was taken too,
    // the record stays, since one number must still cover 30.
    if (!m_path.isEmpty() && highest < counter && found->kept >= counter)
        keep(found.key(), highest);
}

qint64 MqttMessageProof::highestUsed(const QString &sender, const Window &window) const
{
    const qint64 taken = window.taken.empty() ? 0 : *window.taken.rbegin();
    // Own messages never enter `taken` through seal, so their last counter is added here.
    return std::max({window.floor, taken, sender == m_ownSender ? m_lastCounter : 0});
}

void MqttMessageProof::settle()
{
    if (m_path.isEmpty())
        return;
    bool ahead = false;
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        // Replaces the reserve of KeepAhead by the highest counter really used, so a restart
        // refuses no unused ones. Later messages exceed it and reserve anew.
        const qint64 exact = highestUsed(it.key(), *it);
        ahead |= it->kept != exact;
        it->kept = exact;
    }
    if (ahead)
        store();
}

bool MqttMessageProof::keep(const QString &sender, qint64 counter)
{
    Window &window = windowOf(sender);
    const qint64 before = window.kept;
    window.kept = counter;
    if (store())
        return true;
    // store() reads `kept` from the window, so it is set first and put back on failure; otherwise
    // later counters would skip a write they need.
    window.kept = before;
    return false;
}

bool MqttMessageProof::store() const
{
    QByteArray text;
    if (floorHolds())
        text += FloorTag + QByteArray::number(m_floorMs) + '\n';
    // Queue order is kept in the file, so keepIn restores which sender is dropped first.
    for (const QString &sender : m_senders)
        text += QByteArray::number(m_windows.value(sender).kept) + ' ' + sender.toUtf8() + '\n';
    text += SumTag + checksum(text) + '\n';
    QString error;
    if (DurableFile::write(m_path, text, &error))
        return true;
    if (m_reportFault)
        m_reportFault(error);
    return false;
}

MqttMessageProof::Window &MqttMessageProof::windowOf(const QString &sender)
{
    if (!m_windows.contains(sender)) {
        m_senders.enqueue(sender);
        // The sender seen first goes, however recently it was used.
        if (m_senders.size() > MaxSenders)
            m_windows.remove(m_senders.dequeue());
    }
    return m_windows[sender];
}

const char *MqttMessageProof::reason(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Valid:
        return "valid";
    case Verdict::Unsigned:
        return "not sealed with the point secret";
    case Verdict::Unproven:
        return "does not open with the point secret";
    case Verdict::OutOfWindow:
        return "sent outside the time window";
    case Verdict::Replayed:
        return "replayed";
    case Verdict::Unrecorded:
        return "its counter could not be recorded";
    case Verdict::BeforeStart:
        return "sealed before this terminal started, with its counters lost";
    }
    return "";
}
