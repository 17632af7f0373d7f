#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QWebSocket;
class QWebSocketServer;

// A WebSocket server on 127.0.0.1 standing in for another terminal: it keeps
// every text message its clients send, parsed, and sends what the test asks.
class WebSocketServerStub : public QObject
{
    Q_OBJECT
public:
    WebSocketServerStub();
    ~WebSocketServerStub() override;

    quint16 port() const;
    // The connections accepted so far, oldest first; closed ones stay listed.
    QList<QWebSocket *> sockets() const { return m_sockets; }
    // Waits for a connection after the `count` already seen.
    QWebSocket *waitForConnection(int count, int timeoutMs = 10000);

    // Every message received and not yet taken, in arrival order.
    QList<QJsonObject> received() const { return m_received; }
    // Waits for and takes the first message that matches, or an empty object.
    QJsonObject take(const std::function<bool(const QJsonObject &)> &matches, int timeoutMs = 10000);
    // The first message with that "type" ("handshake") or that "cmd".
    QJsonObject takeType(const QString &type, int timeoutMs = 10000);
    QJsonObject takeCmd(const QString &cmd, int timeoutMs = 10000);

    // Sends to the newest connection, as compact JSON text.
    void send(const QJsonObject &message);
    void sendBinary(const QByteArray &data);
    // Closes the newest connection from this side.
    void closeNewest();

private:
    QWebSocketServer *m_server = nullptr;
    QList<QWebSocket *> m_sockets;
    QList<QJsonObject> m_received;
};
