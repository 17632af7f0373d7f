// The door of the peer links bounds what connections that have not proved
// anything can take: a few per address, a budget in all well under the
// open-files limit, a few seconds each; when all slots are taken a terminal
// from another address still finds one. Real sockets on 127.0.0.0/8, each
// stranger address its own.

#include "peermessages.h"
#include "services/syncdb/websocket/peertlsserver.h"
#include "testcaseregistry.h"
#include "waituntil.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTest>

#include <memory>
#include <vector>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QByteArray Secret("point-secret-0123456789abcdefghij");
const QString ListenerId = QStringLiteral("pk-L1");

QHostAddress stranger(int n)
{
    return QHostAddress(QHostAddress(QStringLiteral("127.0.1.0")).toIPv4Address() + quint32(n));
}

int openFiles()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    return int(limit.rlim_cur);
}
} // namespace

// A door with the secret and a small budget, what it refuses and passes on watched.
struct SmallDoor
{
    static constexpr int Limit = 24;
    PeerTlsServer door{ListenerId, Secret, 60000};
    QSignalSpy refused{&door, &PeerTlsServer::refused};
    QSignalSpy proven{&door, &PeerTlsServer::proven};
    SmallDoor() { door.setPendingLimit(Limit); }
};

class TestPeerTlsServer : public QObject
{
    Q_OBJECT

    // Idle connections, each from its address, kept open by the test.
    std::vector<std::unique_ptr<QTcpSocket>> m_idle;

    QTcpSocket *openIdle(quint16 port, const QHostAddress &from)
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setProxy(QNetworkProxy::NoProxy);
        if (!socket->bind(from, 0))
            return nullptr;
        socket->connectToHost(QHostAddress::LocalHost, port);
        m_idle.push_back(std::move(socket));
        return m_idle.back().get();
    }

    int stillOpen() const
    {
        return int(std::count_if(m_idle.cbegin(), m_idle.cend(), [](const auto &socket) {
            return socket->state() == QAbstractSocket::ConnectedState;
        }));
    }

    static QStringList reasons(const QSignalSpy &refused)
    {
        QStringList list;
        for (const QList<QVariant> &refusal : refused)
            list << refusal.at(1).toString();
        return list;
    }

    // A terminal that dials with the secret from 127.0.0.1.
    static void dialAsTerminal(QSslSocket *socket, quint16 port)
    {
        socket->setProxy(QNetworkProxy::NoProxy);
        socket->setSslConfiguration(PeerMessages::linkTls());
        QObject::connect(socket, &QSslSocket::preSharedKeyAuthenticationRequired, socket,
                         [](QSslPreSharedKeyAuthenticator *authenticator) {
                             authenticator->setIdentity("pk-D1");
                             authenticator->setPreSharedKey(PeerMessages::linkKey(Secret, QStringLiteral("pk-D1"),
                                                                                  ListenerId));
                         });
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

private Q_SLOTS:
    void cleanup() { m_idle.clear(); }

    // An address gets PendingPerSource connections; the ones over are closed
    // as they come, and another address is not held up by them.
    void oneAddressTakesItsShareOnly_data()
    {
        QTest::addColumn<QByteArray>("secret");
        QTest::newRow("with a secret") << Secret;
        QTest::newRow("without") << QByteArray();
    }
    void oneAddressTakesItsShareOnly()
    {
        QFETCH(QByteArray, secret);
        PeerTlsServer door(ListenerId, secret, 60000);
        QSignalSpy refused(&door, &PeerTlsServer::refused);
        QVERIFY(door.listen(QHostAddress::LocalHost, 0));
        constexpr int Over = 5;
        for (int i = 0; i < PeerTlsServer::PendingPerSource + Over; ++i)
            QVERIFY(openIdle(door.serverPort(), stranger(1)));
        QVERIFY(waitUntil([&] { return refused.size() == Over; }));
        QCOMPARE(reasons(refused), QStringList(Over, QStringLiteral("too-many-from-source")));
        QCOMPARE(door.pendingCount(), PeerTlsServer::PendingPerSource);
        QVERIFY(waitUntil([&] { return stillOpen() == PeerTlsServer::PendingPerSource; }));
        QVERIFY(openIdle(door.serverPort(), stranger(2)));
        QVERIFY(waitUntil([&] { return door.pendingCount() == PeerTlsServer::PendingPerSource + 1; }));
        QCOMPARE(refused.size(), Over);
    }

    // A connection that proves nothing within the handshake time is closed and
    // gives its slot back. Nothing is made of one that stays quiet; without a
    // secret one that speaks is passed on, and once its link is settled it is
    // no longer pending.
    void anIdleConnectionIsClosedAtTheHandshakeTime_data() { oneAddressTakesItsShareOnly_data(); }
    void anIdleConnectionIsClosedAtTheHandshakeTime()
    {
        QFETCH(QByteArray, secret);
        constexpr int HandshakeMs = 500;
        PeerTlsServer door(ListenerId, secret, HandshakeMs);
        QSignalSpy refused(&door, &PeerTlsServer::refused);
        QList<QTcpSocket *> passed;
        connect(&door, &PeerTlsServer::proven, this, [&](QTcpSocket *socket) { passed << socket; });
        QVERIFY(door.listen(QHostAddress::LocalHost, 0));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(openIdle(door.serverPort(), stranger(i)));
        QVERIFY(waitUntil([&] { return door.pendingCount() == 3; }));
        QVERIFY(waitUntil([&] { return stillOpen() == 3; }));
        if (secret.isEmpty()) {
            m_idle.front()->write("GET / HTTP/1.1\r\n");
            QVERIFY(waitUntil([&] { return passed.size() == 1; }));
            door.settle(passed.first());
        }
        QVERIFY(waitUntil([&] { return door.pendingCount() == 0; }));
        QVERIFY(waitUntil([&] { return stillOpen() == (secret.isEmpty() ? 1 : 0); }));
        QCOMPARE(reasons(refused), QStringList(secret.isEmpty() ? 2 : 3, QStringLiteral("idle")));
        QCOMPARE(passed.size(), secret.isEmpty() ? 1 : 0);
    }

    // A connection closed by its other end before it said anything gives its
    // slot back without a socket made for it, let alone a TLS session: a
    // stranger ending a flood closes thousands at once.
    void aConnectionClosedWithoutAWordCostsNoSocket_data() { oneAddressTakesItsShareOnly_data(); }
    void aConnectionClosedWithoutAWordCostsNoSocket()
    {
        QFETCH(QByteArray, secret);
        PeerTlsServer door(ListenerId, secret, 60000);
        QSignalSpy refused(&door, &PeerTlsServer::refused);
        QSignalSpy proven(&door, &PeerTlsServer::proven);
        QVERIFY(door.listen(QHostAddress::LocalHost, 0));
        constexpr int Strangers = 40;
        for (int i = 1; i <= Strangers; ++i)
            QVERIFY(openIdle(door.serverPort(), stranger(i)));
        QVERIFY(waitUntil([&] { return door.pendingCount() == Strangers && stillOpen() == Strangers; }));
        for (const auto &socket : m_idle)
            socket->close();
        qsizetype sockets = 0;
        QVERIFY(waitUntil([&] {
            sockets = qMax(sockets, door.findChildren<QTcpSocket *>().size());
            return door.pendingCount() == 0;
        }));
        QCOMPARE(sockets, qsizetype(0));
        QCOMPARE(refused.size(), 0);
        QCOMPARE(proven.size(), 0);
    }

    // With every slot taken by strangers from many addresses, an address that
    // holds as many as the most is refused, and a terminal from another one
    // takes the slot of the oldest connection of the address holding the most.
    void aTerminalFindsASlotWhenStrangersHoldAll()
    {
        SmallDoor small;
        QVERIFY(small.door.listen(QHostAddress::LocalHost, 0));
        auto &[door, refused, proven] = small;
        constexpr int Limit = SmallDoor::Limit;
        for (int i = 0; i < Limit; ++i)
            QVERIFY(openIdle(door.serverPort(), stranger(1 + i % 6)));
        QVERIFY(waitUntil([&] { return door.pendingCount() == Limit; }));
        QVERIFY(openIdle(door.serverPort(), stranger(1)));
        QVERIFY(waitUntil([&] { return refused.size() == 1; }));
        QCOMPARE(reasons(refused), QStringList{QStringLiteral("pending-full")});

        QSslSocket terminal;
        dialAsTerminal(&terminal, door.serverPort());
        QVERIFY(waitUntil([&] { return terminal.isEncrypted() && proven.size() == 1; }));
        QCOMPARE(proven.first().at(1).toString(), QStringLiteral("pk-D1"));
        QCOMPARE(reasons(refused), (QStringList{QStringLiteral("pending-full"), QStringLiteral("pending-evicted")}));
        // The proven connection holds no slot: it left one free.
        QCOMPARE(door.pendingCount(), Limit - 1);
    }

    // While every slot is taken the door takes a pass of connections each
    // FullPassGapMs only, however many wait: a stranger who opens one for
    // each closed does not keep it accepting and closing at full speed. A
    // terminal that dials meanwhile waits its turn in the system's queue and
    // gets in.
    void aFullDoorTakesConnectionsAPassAtATime()
    {
        SmallDoor small;
        QVERIFY(small.door.listen(QHostAddress::LocalHost, 0));
        auto &[door, refused, proven] = small;
        constexpr int Limit = SmallDoor::Limit;
        constexpr int Strangers = 600;
        int connected = 0;
        for (int i = 0; i < Strangers; ++i) {
            QTcpSocket *socket = openIdle(door.serverPort(), stranger(1 + i % 250));
            QVERIFY(socket);
            connect(socket, &QTcpSocket::connected, this, [&connected] { ++connected; });
        }
        QVERIFY(waitUntil([&] { return connected == Strangers && door.pendingCount() == Limit; }));
        const qsizetype from = refused.size();
        constexpr int WindowMs = 500;
        QTest::qWait(WindowMs);
        const qsizetype taken = refused.size() - from;
        const qsizetype most = PeerTlsServer::AcceptsPerPass * (WindowMs / PeerTlsServer::FullPassGapMs + 2);
        QVERIFY2(taken <= most, qPrintable(QStringLiteral("%1 taken in %2 ms").arg(taken).arg(WindowMs)));

        QSslSocket terminal;
        dialAsTerminal(&terminal, door.serverPort());
        QVERIFY(waitUntil([&] { return terminal.isEncrypted() && proven.size() == 1; }));
    }

    // The budget follows the open-files limit: with a limit of 1024, 400
    // strangers from 400 addresses hold at most 256 connections of the
    // process's files, and a terminal still gets in.
    void theBudgetStaysWellUnderTheOpenFilesLimit()
    {
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit lower = saved;
        lower.rlim_cur = 1024;
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &lower), 0);
        const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_NOFILE, &saved); });
        QCOMPARE(openFiles(), 1024);
        PeerTlsServer door(ListenerId, Secret, 60000);
        QCOMPARE(door.pendingLimit(), 256);
        QSignalSpy refused(&door, &PeerTlsServer::refused);
        int most = 0;
        connect(&door, &PeerTlsServer::refused, this, [&] { most = qMax(most, door.pendingCount()); });
        QVERIFY(door.listen(QHostAddress::LocalHost, 0));
        constexpr int Strangers = 400;
        for (int i = 1; i <= Strangers; ++i)
            QVERIFY(openIdle(door.serverPort(), stranger(i)));
        // Each past the budget takes the slot of an older one.
        QVERIFY2(waitUntil([&] { return refused.size() == Strangers - door.pendingLimit(); }, 20000),
                 qPrintable(QStringLiteral("%1 refused, %2 pending").arg(refused.size()).arg(door.pendingCount())));
        QCOMPARE(door.pendingCount(), door.pendingLimit());
        QVERIFY(most <= door.pendingLimit());
        QSslSocket terminal;
        dialAsTerminal(&terminal, door.serverPort());
        QVERIFY(waitUntil([&] { return terminal.isEncrypted(); }, 20000));
    }

    // A process out of files fails to accept: the door takes connections
    // again once files are free, instead of staying paused.
    void anAcceptThatFailedIsTriedAgain()
    {
        PeerTlsServer door(ListenerId, QByteArray(), 60000);
        QVERIFY(door.listen(QHostAddress::LocalHost, 0));
        // Connected by the system alone: the door has not taken it yet.
        const int dialled = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(door.serverPort());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(dialled, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
        const auto hangUp = qScopeGuard([dialled] { ::close(dialled); });
        // Every file of the process taken, before the door hears of the connection.
        std::vector<int> fillers;
        for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
            fillers.push_back(fd);
        QSignalSpy failed(&door, &QTcpServer::acceptError);
        QVERIFY(failed.wait(5000));
        QCOMPARE(door.pendingCount(), 0);
        for (const int fd : fillers)
            ::close(fd);
        QVERIFY(waitUntil([&] { return door.pendingCount() == 1; }));
    }
};

KV_TEST_GUILESS_MAIN(TestPeerTlsServer)
#include "tst_peertlsserver.moc"
