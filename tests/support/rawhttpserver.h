#pragma once

#include "httprequest.h"

#include <QList>
#include <QObject>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A bare HTTP server on 127.0.0.1 that answers each request with exactly the
// bytes a test gives, then ends the connection as told: kept open, closed, or
// reset. It can also trickle bytes on an open connection. For replies no
// well-behaved server (nor the back-office emulator) would send: cut-off
// bodies, resets, false lengths, redirects to another origin.
class RawHttpServer : public QObject
{
    Q_OBJECT
public:
    enum class End {
        Keep,  // leave the connection open (and trickle, when asked)
        Close, // close it in order after the bytes
        Reset, // reset it (TCP RST) right after the bytes
    };
    struct Reply
    {
        QByteArray bytes;
        End end = End::Close;
        int trickleMs = 0; // with Keep: one more body byte every trickleMs
    };
    using Script = std::function<Reply(const HttpRequest &)>;

    explicit RawHttpServer(QObject *parent = nullptr);
    ~RawHttpServer() override;

    bool listen();
    quint16 port() const;
    void setScript(Script script) { m_script = std::move(script); }

    // Every request received, in order.
    QList<HttpRequest> requests() const { return m_requests; }

    // A reply head with the status, the headers given and, unless given, a Content-Length of the body.
    static QByteArray response(int status, const QByteArray &body,
                               const QList<QPair<QByteArray, QByteArray>> &headers = {});

private:
    void serve(QTcpSocket *socket, HttpRequestReader *reader);

    QTcpServer *m_server;
    Script m_script;
    QList<HttpRequest> m_requests;
};
