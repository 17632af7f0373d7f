#include "fulllistener.h"

#include <QTcpServer>
#include <QTcpSocket>

FullListener::FullListener(const QHostAddress &address)
    : m_server(std::make_unique<QTcpServer>()), m_filler(std::make_unique<QTcpSocket>())
{
    m_server->setListenBacklogSize(0);
    if (!m_server->listen(address, 0)) {
        m_error = m_server->errorString();
        return;
    }
    m_server->pauseAccepting();
    m_filler->connectToHost(m_server->serverAddress(), m_server->serverPort());
    m_full = m_filler->waitForConnected(10000);
    if (!m_full)
        m_error = QStringLiteral("the queue's one place was not taken: ") + m_filler->errorString();
}

FullListener::~FullListener() = default;

QHostAddress FullListener::address() const
{
    return m_server->serverAddress();
}

quint16 FullListener::port() const
{
    return m_server->serverPort();
}
