#include "websocketserverstub.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

WebSocketServerStub::WebSocketServerStub()
    : m_server(new QWebSocketServer(QStringLiteral("stub"), QWebSocketServer::NonSecureMode, this))
{
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            m_sockets << socket;
            connect(socket, &QWebSocket::textMessageReceived, this,
                    [this](const QString &text) { m_received << QJsonDocument::fromJson(text.toUtf8()).object(); });
        }
    });
}

WebSocketServerStub::~WebSocketServerStub()
{
    m_server->close();
}

quint16 WebSocketServerStub::port() const
{
    return m_server->serverPort();
}

QWebSocket *WebSocketServerStub::waitForConnection(int count, int timeoutMs)
{
    if (!QTest::qWaitFor([&] { return m_sockets.size() > count; }, timeoutMs))
        return nullptr;
    return m_sockets.at(count);
}

QJsonObject WebSocketServerStub::take(const std::function<bool(const QJsonObject &)> &matches, int timeoutMs)
{
    QJsonObject found;
    const bool taken = QTest::qWaitFor(
        [&] {
            for (qsizetype i = 0; i < m_received.size(); ++i) {
                if (matches(m_received.at(i))) {
                    found = m_received.takeAt(i);
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return taken ? found : QJsonObject();
}

QJsonObject WebSocketServerStub::takeType(const QString &type, int timeoutMs)
{
    return take([&](const QJsonObject &m) { return m.value(QStringLiteral("type")).toString() == type; }, timeoutMs);
}

QJsonObject WebSocketServerStub::takeCmd(const QString &cmd, int timeoutMs)
{
    return take([&](const QJsonObject &m) { return m.value(QStringLiteral("cmd")).toString() == cmd; }, timeoutMs);
}

void WebSocketServerStub::send(const QJsonObject &message)
{
    if (!m_sockets.isEmpty())
        m_sockets.last()->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void WebSocketServerStub::sendBinary(const QByteArray &data)
{
    if (!m_sockets.isEmpty())
        m_sockets.last()->sendBinaryMessage(data);
}

void WebSocketServerStub::closeNewest()
{
    if (!m_sockets.isEmpty())
        m_sockets.last()->close();
}
