#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A stand-in for a broker that speaks only MQTT 3.1.1, on 127.0.0.1: a
// CONNECT of MQTT 5 is answered "unacceptable protocol version" (its 3.1.1
// return code 1), one of 3.1.1 is accepted, a SUBSCRIBE granted and a PINGREQ
// answered. What it publishes goes to every accepted client, with QoS 0 and
// no bound on its size, as such a broker does. Told to take MQTT 5 as well, it
// answers in its terms, and can push its clients off as when another client
// takes their session over.
class OlderBroker : public QTcpServer
{
public:
    OlderBroker();
    ~OlderBroker() override;

    // The protocol level of every CONNECT heard, in order (5, 4, ...).
    const QList<int> &levels() const { return m_levels; }
    // Sends a PUBLISH of `payload` on `topic` to every accepted client.
    void publishToAll(const QString &topic, const QByteArray &payload);
    void setTakesVersion5(bool takes) { m_takesVersion5 = takes; }
    // Ends every accepted client's connection with MQTT 5's "session taken over".
    void takeSessionsOver();

private:
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &packet);

    QList<int> m_levels;
    bool m_takesVersion5 = false;
    QList<QTcpSocket *> m_accepted;
};
