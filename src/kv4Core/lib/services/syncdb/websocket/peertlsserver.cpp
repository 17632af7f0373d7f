#include "peertlsserver.h"

#include "services/syncdb/websocket/peerproof.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslPreSharedKeyAuthenticator>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <cerrno>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

PeerTlsServer::PeerTlsServer(const QString &localId, const QByteArray &secret, int handshakeTimeoutMs, QObject *parent)
    : QTcpServer(parent), m_localId(localId), m_secret(secret), m_handshakeTimeoutMs(handshakeTimeoutMs),
      m_pendingLimit(qBound(PendingPerSource, openFilesLimit() / 4, MaxPending))
{
    // Peers are reached on the local network directly, whatever proxy the process uses.
    setProxy(QNetworkProxy::NoProxy);
    m_clock.start();
    m_sweep.setSingleShot(true);
    connect(&m_sweep, &QTimer::timeout, this, &PeerTlsServer::sweep);
    // Connections wait in the system's queue until they are taken, not in this process.
    setListenBacklogSize(ListenBacklog);
}

bool PeerTlsServer::listen(const QHostAddress &address, quint16 port)
{
    if (!QTcpServer::listen(address, port))
        return false;
    // This server takes its connections itself, a bounded number a pass, so
    // a stream of them never holds the event loop.
    pauseAccepting();
    m_accepting = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_accepting, &QSocketNotifier::activated, this, &PeerTlsServer::acceptSome);
    return true;
}

void PeerTlsServer::close()
{
    delete m_accepting;
    m_accepting = nullptr;
    QTcpServer::close();
}

void PeerTlsServer::acceptSome()
{
    for (int taken = 0; taken < AcceptsPerPass && m_accepting; ++taken) {
        const int descriptor = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor >= 0) {
            incomingConnection(descriptor);
            continue;
        }
        // Out of files (or memory): accepting again a moment later, once some have been let go.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            restAccepting(ResumeAcceptingMs);
            Q_EMIT acceptError(QAbstractSocket::SocketResourceError);
        }
        return;
    }
    // A whole pass taken with every slot held: the queue holds a flood.
    if (m_accepting && m_held.size() >= m_pendingLimit)
        restAccepting(FullPassGapMs);
}

void PeerTlsServer::restAccepting(int ms)
{
    m_accepting->setEnabled(false);
    QTimer::singleShot(ms, m_accepting, [this] { m_accepting->setEnabled(true); });
}

int PeerTlsServer::openFilesLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return MaxPending * 4;
    return int(qMin<rlim_t>(limit.rlim_cur, rlim_t(1) << 30));
}

PeerTlsServer::~PeerTlsServer()
{
    delete m_accepting;
    // A connection that never spoke is held by its descriptor alone.
    for (auto it = m_held.cbegin(); it != m_held.cend(); ++it) {
        if (auto *quiet = qobject_cast<QSocketNotifier *>(it.key())) {
            quiet->setEnabled(false);
            ::close(int(quiet->socket()));
        }
    }
}

void PeerTlsServer::incomingConnection(qintptr descriptor)
{
    // The sender's address straight from the descriptor: a connection refused
    // here costs a close and nothing else.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const QHostAddress source = ::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&address), &length) == 0
                                    ? QHostAddress(reinterpret_cast<sockaddr *>(&address))
                                    : QHostAddress();
    if (!admit(source)) {
        ::close(int(descriptor));
        return;
    }
    // Until it sends something a connection costs its descriptor and a
    // notifier: nothing of TLS or WebSocket is made for one that stays quiet.
    auto *quiet = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    track(quiet, {source, m_clock.elapsed(), ++m_lastSerial});
    m_deadlines.push_back(m_lastSerial);
    if (!m_sweep.isActive())
        m_sweep.start(m_handshakeTimeoutMs);
    connect(quiet, &QSocketNotifier::activated, this, [this, quiet] { wake(quiet); });
}

void PeerTlsServer::sweep()
{
    // One timer for every pending connection: their deadlines come in the order they were accepted.
    const qint64 now = m_clock.elapsed();
    while (!m_deadlines.empty()) {
        QObject *holder = m_holders.value(m_deadlines.front());
        if (holder) {
            const qint64 left = m_held.value(holder).acceptedAt + m_handshakeTimeoutMs - now;
            if (left > 0) {
                m_sweep.start(int(left));
                return;
            }
            closePending(holder, QStringLiteral("idle"));
        }
        m_deadlines.pop_front();
    }
}

void PeerTlsServer::wake(QSocketNotifier *quiet)
{
    const Held held = m_held.value(quiet);
    const qintptr descriptor = quiet->socket();
    untrack(quiet);
    quiet->setEnabled(false);
    quiet->disconnect(this);
    quiet->deleteLater();
    // One that closed without a word has nothing to prove: it goes before
    // anything of TLS is made for it (a stranger ending a flood closes
    // thousands at once).
    if (closedSilently(descriptor)) {
        ::close(int(descriptor));
        return;
    }
    QTcpSocket *socket = m_secret.isEmpty() ? new QTcpSocket(this) : new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    track(socket, held);
    if (m_secret.isEmpty()) {
        Q_EMIT proven(socket, QString());
        return;
    }
    startEncryption(socket);
}

bool PeerTlsServer::closedSilently(qintptr descriptor)
{
    char first = 0;
    const ssize_t peeked = ::recv(int(descriptor), &first, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0)
        return false;
    return peeked == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool PeerTlsServer::admit(const QHostAddress &source)
{
    const qsizetype held = m_bySource.value(source).size();
    if (held >= PendingPerSource) {
        Q_EMIT refused(source.toString(), QStringLiteral("too-many-from-source"));
        return false;
    }
    if (m_held.size() < m_pendingLimit)
        return true;
    // All slots are taken: the address holding the most gives up its oldest, if it holds more than this one.
    auto most = m_bySource.cend();
    for (auto it = m_bySource.cbegin(); it != m_bySource.cend(); ++it) {
        if (most == m_bySource.cend() || it->size() > most->size())
            most = it;
    }
    if (most == m_bySource.cend() || most->size() <= held) {
        Q_EMIT refused(source.toString(), QStringLiteral("pending-full"));
        return false;
    }
    closePending(most->first(), QStringLiteral("pending-evicted"));
    return true;
}

void PeerTlsServer::track(QObject *holder, const Held &held)
{
    m_bySource[held.source].append(holder);
    m_held.insert(holder, held);
    m_holders.insert(held.serial, holder);
    connect(holder, &QObject::destroyed, this, [this, holder] { untrack(holder); });
}

void PeerTlsServer::untrack(QObject *holder)
{
    const auto found = m_held.constFind(holder);
    if (found == m_held.cend())
        return;
    const auto list = m_bySource.find(found->source);
    if (list != m_bySource.end()) {
        list->removeOne(holder);
        if (list->isEmpty())
            m_bySource.erase(list);
    }
    m_holders.remove(found->serial);
    m_held.erase(found);
}

void PeerTlsServer::settle(QTcpSocket *connection)
{
    if (!connection || !m_held.contains(connection))
        return;
    untrack(connection);
    // Its end no longer concerns this server (the pointer may be reused once it is gone).
    disconnect(connection, nullptr, this, nullptr);
}

void PeerTlsServer::closePending(QObject *holder, const QString &reason)
{
    Q_EMIT refused(m_held.value(holder).source.toString(), reason);
    untrack(holder);
    if (auto *quiet = qobject_cast<QSocketNotifier *>(holder)) {
        quiet->setEnabled(false);
        quiet->disconnect(this);
        ::close(int(quiet->socket()));
        quiet->deleteLater();
        return;
    }
    auto *socket = static_cast<QTcpSocket *>(holder);
    // Without a secret a pending connection was passed on as it came: its owner lets it go when it sees it end.
    if (m_secret.isEmpty()) {
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        return;
    }
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

void PeerTlsServer::startEncryption(QTcpSocket *tcp)
{
    auto *socket = static_cast<QSslSocket *>(tcp);
    socket->setSslConfiguration(PeerProof::configuration(m_localId));
    connect(socket, &QSslSocket::preSharedKeyAuthenticationRequired, this,
            [this, socket](QSslPreSharedKeyAuthenticator *authenticator) {
                const QString dialler = QString::fromUtf8(authenticator->identity());
                // No key, and the handshake fails: nobody dials in this terminal's name.
                if (dialler.isEmpty() || dialler == m_localId)
                    return;
                authenticator->setPreSharedKey(PeerProof::key(m_secret, dialler, m_localId));
                socket->setProperty("kxpeer-dialler", dialler);
            });
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        settle(socket);
        socket->disconnect(this);
        Q_EMIT proven(socket, socket->property("kxpeer-dialler").toString());
    });
    connect(socket, &QSslSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        // A connection that only opened and closed again proved nothing, nor tried to.
        const QString host = socket->peerAddress().toString();
        untrack(socket);
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
        if (error != QAbstractSocket::RemoteHostClosedError)
            Q_EMIT refused(host, QStringLiteral("unproven"));
    });
    socket->startServerEncryption();
}
