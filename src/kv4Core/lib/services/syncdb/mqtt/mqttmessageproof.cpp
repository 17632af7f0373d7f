#include "mqttmessageproof.h"

#include "services/syncdb/shared/pointsecret.h"

#include <QJsonDocument>

#include <algorithm>
#include <cstdlib>

namespace {

const QString AuthKey = QStringLiteral("auth");
const QString CounterKey = QStringLiteral("counter");
const QString TimeKey = QStringLiteral("time");
const QString MessageProofKey = QStringLiteral("proof");
const QString FromKey = QStringLiteral("from");

QByteArray proven(const QString &topic, const QString &from, const QString &counter, const QString &time,
                  QJsonObject message)
{
    message.remove(AuthKey);
    return QByteArrayLiteral("kxmqtt-proof|") + topic.toUtf8() + '|' + from.toUtf8() + '|' + counter.toLatin1() +
           '|' + time.toLatin1() + '|' + QJsonDocument(message).toJson(QJsonDocument::Compact);
}

// A decimal number as the "auth" member carries it; false when it is none.
bool number(const QJsonValue &value, qint64 *out)
{
    const QString text = value.toString();
    bool ok = false;
    *out = text.toLongLong(&ok);
    return ok && *out > 0 && text == QString::number(*out);
}

} // namespace

QJsonObject MqttMessageProof::sign(const QString &topic, QJsonObject message, qint64 nowMs)
{
    m_lastCounter = std::max(m_lastCounter + 1, nowMs);
    const QString counter = QString::number(m_lastCounter);
    const QString time = QString::number(nowMs);
    const QString from = message.value(FromKey).toString();
    const QString proof = PointSecret::proof(m_secret, proven(topic, from, counter, time, message));
    message.insert(AuthKey, QJsonObject{{CounterKey, counter}, {TimeKey, time}, {MessageProofKey, proof}});
    return message;
}

MqttMessageProof::Verdict MqttMessageProof::check(const QString &topic, const QJsonObject &message, qint64 nowMs)
{
    const QJsonObject auth = message.value(AuthKey).toObject();
    qint64 counter = 0;
    qint64 time = 0;
    const QString from = message.value(FromKey).toString();
    if (from.isEmpty() || !number(auth.value(CounterKey), &counter) || !number(auth.value(TimeKey), &time))
        return Verdict::Unsigned;
    if (!PointSecret::proves(m_secret,
                             proven(topic, from, auth.value(CounterKey).toString(), auth.value(TimeKey).toString(),
                                    message),
                             auth.value(MessageProofKey).toString()))
        return Verdict::Unproven;
    if (std::abs(nowMs - time) > WindowMs)
        return Verdict::OutOfWindow;
    Window &window = windowOf(from);
    if (counter <= window.floor || !window.taken.insert(counter).second)
        return Verdict::Replayed;
    if (qsizetype(window.taken.size()) > RememberedCounters) {
        window.floor = *window.taken.begin();
        window.taken.erase(window.taken.begin());
    }
    return Verdict::Valid;
}

void MqttMessageProof::forget(const QJsonObject &message)
{
    const auto found = m_windows.find(message.value(FromKey).toString());
    qint64 counter = 0;
    if (found != m_windows.end() && number(message.value(AuthKey).toObject().value(CounterKey), &counter))
        found->taken.erase(counter);
}

MqttMessageProof::Window &MqttMessageProof::windowOf(const QString &sender)
{
    if (!m_windows.contains(sender)) {
        m_senders.enqueue(sender);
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
        return "no proof of the point secret";
    case Verdict::Unproven:
        return "proof of the point secret does not hold";
    case Verdict::OutOfWindow:
        return "sent outside the time window";
    case Verdict::Replayed:
        return "replayed";
    }
    return "";
}
