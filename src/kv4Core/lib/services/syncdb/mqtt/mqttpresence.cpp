/*
 * Draws one random run id per object and classifies each announcement heard by comparing its run
 * id with that one. The only state that changes is whether the own id has come back, so the order
 * of announcements decides the answer.
 */
#include "mqttpresence.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

const QString RunKey = QStringLiteral("run");
// Bits of the hashed client id in the topic.
constexpr qsizetype TopicIdBytes = 16;

} // namespace

MqttPresence::MqttPresence()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    m_runId = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
}

QString MqttPresence::topicFor(const QString &domain, int pointId, const QString &clientId)
{
    const QByteArray hashed = QCryptographicHash::hash(clientId.toUtf8(), QCryptographicHash::Sha256);
    return domain + QStringLiteral("/presence/") + QString::number(pointId) + QLatin1Char('/') +
           QString::fromLatin1(hashed.left(TopicIdBytes).toHex());
}

QJsonObject MqttPresence::announcement(const QString &from) const
{
    return {{QStringLiteral("from"), from}, {RunKey, m_runId}};
}

MqttPresence::Heard MqttPresence::hear(const QJsonObject &announcement)
{
    // A missing or non-text run id reads as empty, so it never counts as a twin.
    const QString runId = announcement.value(RunKey).toString();
    if (runId.isEmpty())
        return Heard::Former;
    if (runId == m_runId) {
        m_ownHeard = true;
        return Heard::Own;
    }
    return m_ownHeard ? Heard::Twin : Heard::Former;
}
