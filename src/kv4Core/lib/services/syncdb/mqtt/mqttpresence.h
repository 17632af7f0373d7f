#pragma once

#include <QJsonObject>
#include <QString>

// Whether another terminal runs with this terminal's id at the broker. Two
// such terminals share one client id, so the broker keeps one of them
// connected at a time and pushes the other off; a broker may not say why
// (mosquitto 2.0 reports a plain lost connection). So every run of a terminal
// draws a random run id and, at each connection, publishes it retained on a
// topic of its own client id, to which it alone subscribes: the broker hands
// the retained announcement to whichever connects next. A run that has once
// heard its own announcement and then hears another run id there heard an
// announcement made after its own: another terminal is live with the same id.
// A run id heard before its own one is a former run of this terminal and
// proves nothing.
class MqttPresence
{
public:
    enum class Heard { Own, Former, Twin };

    MqttPresence();

    // The topic of the announcements of the client `clientId` on the point's
    // broker; the client id is hashed, so that a reader of the topic cannot
    // take that client's session.
    static QString topicFor(const QString &domain, int pointId, const QString &clientId);

    const QString &runId() const { return m_runId; }
    // The announcement of this run, sent as `from`.
    QJsonObject announcement(const QString &from) const;
    // What an announcement heard on this terminal's topic tells.
    Heard hear(const QJsonObject &announcement);
    // The topic changed: what was heard on the former one counts no more.
    void forget() { m_ownHeard = false; }

private:
    QString m_runId;
    bool m_ownHeard = false;
};
