#include "rawhttpserver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <memory>

RawHttpServer::RawHttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            auto reader = std::make_shared<HttpRequestReader>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, reader] { serve(socket, reader.get()); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

RawHttpServer::~RawHttpServer()
{
    m_server->close();
}

bool RawHttpServer::listen()
{
    return m_server->listen(QHostAddress::LocalHost);
}

quint16 RawHttpServer::port() const
{
    return m_server->serverPort();
}

QByteArray RawHttpServer::response(int status, const QByteArray &body,
                                   const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    bool length = false;
    for (const auto &[name, value] : headers) {
        head += name + ": " + value + "\r\n";
        length = length || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    if (!length)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return head + "\r\n" + body;
}

void RawHttpServer::serve(QTcpSocket *socket, HttpRequestReader *reader)
{
    reader->feed(socket->readAll());
    while (const std::optional<HttpRequest> request = reader->next()) {
        m_requests.append(*request);
        const Reply reply = m_script ? m_script(*request) : Reply{response(200, "{}")};
        socket->write(reply.bytes);
        socket->flush();
        switch (reply.end) {
        case End::Keep:
            if (reply.trickleMs > 0) {
                auto *trickle = new QTimer(socket);
                connect(trickle, &QTimer::timeout, socket, [socket] { socket->write("x"); });
                trickle->start(reply.trickleMs);
            }
            break;
        case End::Close:
            socket->disconnectFromHost();
            return;
        case End::Reset:
            // A moment later, so the bytes are read first; a zero linger
            // time makes the close send RST instead of FIN.
            QTimer::singleShot(50, socket, [socket] {
                const linger abortive{1, 0};
                ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
                socket->abort();
            });
            return;
        }
    }
}
