#pragma once

#include <QHostAddress>
#include <QString>

#include <memory>

class QTcpServer;
class QTcpSocket;

// A listener that takes no connection: it never accepts, and the one place
// of its accept queue is taken, so the kernel drops every further request.
// A connection made to it hears nothing and waits through the kernel's
// retries (about two minutes); once the listener is gone it is refused.
class FullListener
{
public:
    explicit FullListener(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    ~FullListener();
    FullListener(const FullListener &) = delete;
    FullListener &operator=(const FullListener &) = delete;

    // False when it could not listen, or its queue did not fill.
    bool isFull() const { return m_full; }
    QString errorString() const { return m_error; }
    QHostAddress address() const;
    quint16 port() const;

private:
    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<QTcpSocket> m_filler;
    bool m_full = false;
    QString m_error;
};
