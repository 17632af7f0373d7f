// One WebSocketPeer over a real core and database, and stand-in terminals on
// real WebSocket connections of 127.0.0.1 that speak the peer protocol.

#include "appcore/appcore.h"
#include "entities/order.h"
#include "entities/receiptitemstatusat.h"
#include "repos/syncrepo.h"
#include "futurewait.h"
#include "largeframedialler.h"
#include "logcapture.h"
#include "scriptcallbacks.h"
#include "peermessages.h"
#include "peernetwork.h"
#include "reservedport.h"
#include "services/env/pointterminalconfig.h"
#include "services/syncdb/shared/refusaltally.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/writeorder/writeorder.h"
#include "terminalidentity.h"
#include "testappcore.h"
#include "testcaseregistry.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <limits>
#include <memory>
#include <vector>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {
const QString Point = QStringLiteral("point-1");

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

int scalar(const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery query = AsyncSQLQuery::execSync(sql, false, binds);
    return query.next() ? query.value(0).toInt() : -1;
}

QJsonObject syncAnswer(const QJsonObject &request, const QString &from, bool ok)
{
    return QJsonObject{{"type", "response"},      {"cmd", "sync"}, {"status", ok ? "ok" : "error"}, {"from", from},
                       {"to", request["from"]}, {"request_id", request["request_id"]}};
}

// Another terminal of the point at the far end of one connection.
class Stand : public QObject
{
public:
    explicit Stand(const QString &id, int terminalUserId = 7) : id(id), terminalUserId(terminalUserId)
    {
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            received << message;
            if (answersAddressedSets && message.value("type").toString() == QLatin1String("request") &&
                message.value("to").toString() == this->id)
                send(syncAnswer(message, this->id, true));
        });
    }

    bool open(quint16 port)
    {
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        return PeerNetwork::waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 20000);
    }

    // Dials over TLS with the key of `secret` for `identity` dialling the
    // listener `keyListener` (the one the listener names when empty).
    void openTls(quint16 port, const QByteArray &secret, const QString &identity, const QString &keyListener = {})
    {
        socket.setSslConfiguration(PeerMessages::linkTls());
        connect(&socket, &QWebSocket::preSharedKeyAuthenticationRequired, this,
                [this, secret, identity, keyListener](QSslPreSharedKeyAuthenticator *authenticator) {
                    hint = QString::fromUtf8(authenticator->identityHint());
                    authenticator->setIdentity(identity.toUtf8());
                    authenticator->setPreSharedKey(
                        PeerMessages::linkKey(secret, identity, keyListener.isEmpty() ? hint : keyListener));
                });
        socket.open(QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(port)));
    }

    QJsonObject handshake(const QJsonObject &extra = {}) const
    {
        QJsonObject message{{"type", "handshake"},      {"from", id},          {"role", "peer"},
                            {"terminal_user_id", terminalUserId}, {"ws_port", 1},
                            {"real_terminal_user_id", terminalUserId}, {"point_uuid", Point},
                            {"short_name", "pk"},        {"long_name", "package"}, {"terminal_name", id},
                            {"version_name", "1.0.3"},   {"version_code", "109"}};
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            message.insert(it.key(), it.value());
        return message;
    }

    void send(const QJsonObject &message) { socket.sendTextMessage(compact(message)); }

    // Whether the peer has read and handled all this stand sent so far: it
    // answers a ping only after the frames before it, and what it wrote on
    // this link before its pong arrives here first.
    bool caughtUp()
    {
        QSignalSpy pong(&socket, &QWebSocket::pong);
        socket.ping();
        return pong.wait(20000);
    }

    // The received messages of that type ("handshake", "request", "response").
    QList<QJsonObject> ofType(const QString &type) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &message : received) {
            if (message.value("type").toString() == type)
                found << message;
        }
        return found;
    }

    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }

    QString id;
    int terminalUserId;
    // Answers "ok" to every change set addressed to it, as it comes.
    bool answersAddressedSets = false;
    // The name the listener gave in its TLS identity hint.
    QString hint;
    QWebSocket socket;
    QList<QJsonObject> received;
};

// A terminal's listening end on 127.0.0.1 as `id`: plain, or with a point
// secret over TLS with its key; it answers every dial with its handshake.
class StandListener : public QObject
{
public:
    StandListener(const QString &id, const QByteArray &secret) : id(id), secret(secret)
    {
        tls.setSslConfiguration(PeerMessages::linkTls(id));
        connect(&tls, &QSslServer::preSharedKeyAuthenticationRequired, this,
                [this](QSslSocket *, QSslPreSharedKeyAuthenticator *authenticator) {
                    authenticator->setPreSharedKey(
                        PeerMessages::linkKey(this->secret, QString::fromUtf8(authenticator->identity()), this->id));
                });
        connect(&tls, &QSslServer::pendingConnectionAvailable, this,
                [this] { server.handleConnection(tls.nextPendingConnection()); });
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            QWebSocket *socket = server.nextPendingConnection();
            socket->setParent(this);
            sockets << socket;
            connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &) {
                socket->sendTextMessage(compact(Stand(this->id, 9).handshake({{"ws_port", 0}})));
            });
        });
    }

    bool listen(quint16 port)
    {
        return secret.isEmpty() ? server.listen(QHostAddress::LocalHost, port) : tls.listen(QHostAddress::LocalHost, port);
    }
    quint16 port() const { return secret.isEmpty() ? server.serverPort() : tls.serverPort(); }
    // Stops listening and ends every link, as a terminal that quits.
    void quit()
    {
        server.close();
        tls.close();
        for (QWebSocket *socket : std::as_const(sockets)) {
            if (socket)
                socket->abort();
        }
    }

    QString id;
    QByteArray secret;
    QSslServer tls;
    QWebSocketServer server{QStringLiteral("stand"), QWebSocketServer::NonSecureMode};
    QList<QPointer<QWebSocket>> sockets;
};

// Serves a WebSocket upgrade on the raw `socket` and answers the first frame
// with `handshake`, then stays silent: no pong, no close answered, as a peer
// that is gone without its connection having ended.
void answerUpgradeOnly(QTcpSocket *socket, const QString &handshake)
{
    auto request = std::make_shared<QByteArray>();
    auto stage = std::make_shared<int>(0);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, request, stage, handshake] {
        if (*stage == 0) {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n"))
                return;
            QByteArray key;
            for (const QByteArray &line : request->split('\n')) {
                if (line.toLower().startsWith("sec-websocket-key:"))
                    key = line.mid(int(qstrlen("sec-websocket-key:"))).trimmed();
            }
            const QByteArray accept =
                QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                    .toBase64();
            socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
            *stage = 1;
            return;
        }
        if (*stage == 1) {
            const QByteArray text = handshake.toUtf8();
            QByteArray frame("\x81", 1);
            if (text.size() < 126) {
                frame += char(text.size());
            } else {
                frame += char(126);
                frame += char((text.size() >> 8) & 0xff);
                frame += char(text.size() & 0xff);
            }
            socket->write(frame + text);
            *stage = 2;
        }
        // Whatever comes later is left unread and unanswered.
    });
}

// A wait for what a case makes happen: it ends as soon as that holds, so its
// bound is ample (a row stored and answered took seconds beside a loaded suite).
bool waitUntil(const std::function<bool()> &done, int ms = 20000)
{
    return PeerNetwork::waitUntil(done, ms);
}

Order journalledOrder(const QString &uuid)
{
    Order order;
    order.setUuid(uuid);
    order.setUpdatedAt(1000);
    return order;
}

Order journalledOrder(const QString &uuid, const QString &status)
{
    Order order = journalledOrder(uuid);
    order.setStatus(status);
    return order;
}

// The rows of a change set's "order" array, as "<uuid> <status>".
QStringList orderRows(const QJsonObject &request)
{
    QStringList rows;
    for (const QJsonValue &row : request["payload"]["data"]["order"].toArray())
        rows << row["uuid"].toString() + QLatin1Char(' ') + row["status"].toString();
    return rows;
}

// The rows of every change set `stand` received, in arrival order.
QStringList rowsReceived(const Stand &stand)
{
    QStringList rows;
    for (const QJsonObject &request : stand.ofType("request"))
        rows << orderRows(request);
    return rows;
}
} // namespace

class TestWebSocketPeer : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestAppCore> m_app;
    std::unique_ptr<WebSocketPeer> m_peer;
    std::unique_ptr<ReservedPort> m_discovery;
    quint16 m_discoveryPort = 0;

    // This terminal: "pk-T5" with the terminal user id `userId`, listening on 127.0.0.1.
    WebSocketPeer &startPeer(int userId, const QByteArray &secret = {})
    {
        m_app = std::make_unique<TestAppCore>();
        AppEnv &env = m_app->env();
        env.uuid.set(QStringLiteral("T5"));
        env.terminalConfig.set(TermianlConfig(QJsonObject{{"user_id", userId}, {"point_uuid", Point}, {"name", "T5"}}));
        env.waiterConfig.set(WaiterConfig(QJsonObject{{"port", 0}}));
        m_peer = std::make_unique<WebSocketPeer>(&env, m_app->core().logic());
        m_discovery = std::make_unique<ReservedPort>();
        m_discoveryPort = m_discovery->number();
        m_peer->setDiscovery(m_discoveryPort, {QHostAddress(QStringLiteral("127.255.255.255"))});
        m_peer->setListenAddress(QHostAddress::LocalHost);
        m_peer->setHandshakeTimeout(HandshakeMs);
        m_peer->setLinkProbeTimeout(LinkProbeMs);
        m_peer->setReleaseKeptDelay(300);
        m_peer->setPointSecret(secret);
        m_peer->run();
        return *m_peer;
    }

    // A stand-in that connected and was registered as a peer; with `answers`,
    // one that answers the sets addressed to it from the start. A stand-in
    // elected master is returned once this terminal's backlog to it is done
    // or has sent its first batch: started late on a loaded machine, it would
    // otherwise carry the rows a case journals next, not the quiet period.
    std::unique_ptr<Stand> registeredStand(const QString &id, int terminalUserId, bool answers = false)
    {
        LogCapture log;
        const qsizetype earlier = log.records().size();
        const auto logged = [&](const QString &needle, const QString &also = {}) {
            const QList<LogCapture::Record> records = log.records();
            return std::any_of(records.cbegin() + earlier, records.cend(), [&](const LogCapture::Record &record) {
                return record.message.contains(needle) && record.message.contains(also);
            });
        };
        auto stand = std::make_unique<Stand>(id, terminalUserId);
        stand->answersAddressedSets = answers;
        if (!stand->open(m_peer->listeningPort()))
            return nullptr;
        stand->send(stand->handshake());
        if (!waitUntil([&] { return m_peer->peerIds().contains(id) && !stand->ofType("handshake").isEmpty(); }))
            return nullptr;
        const bool elected = logged(QStringLiteral("op=master_changed is_master=false"),
                                    QStringLiteral("winningId=\"%1\"").arg(id));
        // Done, or waiting for the answer to rows the case journalled before.
        if (elected && !waitUntil([&] {
                return logged(QStringLiteral("op=backlog status=done")) ||
                       logged(QStringLiteral("op=backlog request_id="));
            }))
            return nullptr;
        return stand;
    }

    static constexpr int LinkProbeMs = 1000;
    // The handshake time of the peer under test: every link a case makes goes
    // through it, so it is ample (a TLS dial, its upgrade and handshakes took
    // 400 ms and more beside a loaded suite). The cases about a handshake that
    // never comes shorten it to ShortHandshakeMs, and wait for what ends the link.
    static constexpr int HandshakeMs = 10000;
    static constexpr int ShortHandshakeMs = 400;

    // Journals three versions of each of `count` orders, all of one version
    // before the next, and gives them as "<uuid> <status>" in journal order.
    QStringList journalVersions(int count)
    {
        QStringList made;
        QList<Order> orders;
        for (int version = 0; version < 3; ++version) {
            for (int i = 0; i < count; ++i) {
                const QString uuid = QStringLiteral("bk-%1").arg(i, 4, 10, QLatin1Char('0'));
                const QString status = QStringLiteral("v%1").arg(version);
                orders << journalledOrder(uuid, status);
                made << uuid + QLatin1Char(' ') + status;
            }
        }
        if (!waitFor(m_app->env().syncModel.insert(orders)))
            return {};
        return made;
    }

    // A link between the peer under test and the stand `id`, whose end the
    // stand holds under `owner`: dialled by the stand (incoming for the peer)
    // or by the peer to a stand's server. A silent end never answers a ping.
    // Gives whether the stand's end is open.
    std::function<bool()> openLink(QObject &owner, const QString &id, bool incoming, bool answers)
    {
        if (incoming) {
            auto *stand = new Stand(id, 9);
            stand->setParent(&owner);
            if (!stand->open(m_peer->listeningPort()))
                return [] { return false; };
            stand->send(stand->handshake());
            return [stand = QPointer<Stand>(stand)] { return stand && !stand->closed(); };
        }
        auto far = std::make_shared<QPointer<QAbstractSocket>>();
        auto farWs = std::make_shared<QPointer<QWebSocket>>();
        quint16 port = 0;
        if (answers) {
            auto *server = new QWebSocketServer(QStringLiteral("stand"), QWebSocketServer::NonSecureMode, &owner);
            server->listen(QHostAddress::LocalHost, 0);
            port = server->serverPort();
            connect(server, &QWebSocketServer::newConnection, &owner, [server, farWs, id] {
                QWebSocket *socket = server->nextPendingConnection();
                socket->setParent(server);
                *farWs = socket;
                connect(socket, &QWebSocket::textMessageReceived, socket, [socket, id](const QString &) {
                    socket->sendTextMessage(compact(Stand(id, 9).handshake()));
                });
            });
        } else {
            auto *server = new QTcpServer(&owner);
            server->listen(QHostAddress::LocalHost, 0);
            port = server->serverPort();
            connect(server, &QTcpServer::newConnection, &owner, [server, far, id] {
                QTcpSocket *socket = server->nextPendingConnection();
                *far = socket;
                answerUpgradeOnly(socket, compact(Stand(id, 9).handshake()));
            });
        }
        QMetaObject::invokeMethod(m_peer.get(), "onPeerDiscovered", Q_ARG(QString, QStringLiteral("127.0.0.1")),
                                  Q_ARG(ushort, port));
        return [far, farWs] {
            if (*farWs)
                return (*farWs)->state() == QAbstractSocket::ConnectedState;
            return *far && (*far)->state() == QAbstractSocket::ConnectedState;
        };
    }

private Q_SLOTS:
    void initTestCase() { applyTerminalIdentity(); }

    void cleanup()
    {
        if (m_peer)
            m_peer->stop();
        m_peer.reset();
        QThreadPool::globalInstance()->waitForDone();
        m_app.reset();
    }

    // A peer's handshake registers it and is answered with this terminal's own
    // (the twelve keys); a peer of another point is closed unregistered.
    void aPeerOfThePointIsRegisteredAndAnswered()
    {
        WebSocketPeer &peer = startPeer(5);
        QVERIFY(peer.listeningPort() != 0);
        QSignalSpy devices(&peer, &WebSocketPeer::heartbitDevice);
        auto stand = registeredStand(QStringLiteral("pk-H1"), 7);
        QVERIFY(stand);
        const QJsonObject answer = stand->ofType("handshake").first();
        QCOMPARE(answer.keys().size(), 12);
        QCOMPARE(answer.value("from").toString(), QStringLiteral("pk-T5"));
        QCOMPARE(answer.value("ws_port").toInt(), int(peer.listeningPort()));
        QVERIFY(answer.value("version_code").isString());
        QVERIFY(peer.isConnected());
        QCOMPARE(devices.first().first().value<LocalDevice>().uuid, QStringLiteral("pk-H1"));

        Stand other(QStringLiteral("pk-H2"));
        QVERIFY(other.open(peer.listeningPort()));
        other.send(other.handshake({{"point_uuid", "point-2"}}));
        QVERIFY(waitUntil([&] { return other.closed(); }));
        QVERIFY(!peer.peerIds().contains(QStringLiteral("pk-H2")));

        // A handshake that names no point is not taken as this terminal's point.
        for (const QJsonValue &point : {QJsonValue(QString()), QJsonValue()}) {
            Stand pointless(QStringLiteral("pk-H3"));
            QVERIFY(pointless.open(peer.listeningPort()));
            QJsonObject handshake = pointless.handshake();
            if (point.isUndefined())
                handshake.remove(QStringLiteral("point_uuid"));
            else
                handshake.insert(QStringLiteral("point_uuid"), point);
            pointless.send(handshake);
            QVERIFY(waitUntil([&] { return pointless.closed(); }));
            QVERIFY(!peer.peerIds().contains(QStringLiteral("pk-H3")));
        }
    }

    // A terminal that has no point itself still takes a peer without one.
    void aTerminalWithoutPointTakesAPeerWithoutOne()
    {
        WebSocketPeer &peer = startPeer(5);
        TermianlConfig terminal = peer.env->terminalConfig.get();
        terminal.point_uuid.clear();
        peer.env->terminalConfig.set(terminal);
        Stand pointless(QStringLiteral("pk-H4"));
        QVERIFY(pointless.open(peer.listeningPort()));
        pointless.send(pointless.handshake({{"point_uuid", ""}}));
        QVERIFY(waitUntil([&] { return peer.peerIds().contains(QStringLiteral("pk-H4")); }));
    }

    // A socket that says nothing, or no handshake, within the time allowed is closed.
    void aSocketWithoutHandshakeIsClosed()
    {
        LogCapture log;
        WebSocketPeer &peer = startPeer(5);
        peer.setHandshakeTimeout(ShortHandshakeMs);
        Stand silent(QStringLiteral("pk-S1"));
        Stand chatty(QStringLiteral("pk-S2"));
        int connected = 0;
        connect(&silent.socket, &QWebSocket::connected, this, [&] { ++connected; });
        connect(&chatty.socket, &QWebSocket::connected, this, [&] {
            ++connected;
            chatty.send({{"type", "request"}, {"cmd", "sync"}, {"from", "pk-S2"}});
        });
        // Both are taken as WebSockets and let go unregistered when their
        // handshake time is out, however soon that comes on a busy machine.
        silent.socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(peer.listeningPort())));
        chatty.socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(peer.listeningPort())));
        QVERIFY(waitUntil([&] {
            return connected == 2 && silent.closed() && chatty.closed() && log.matching("op=drop_pending").size() == 2;
        }));
        QVERIFY(!peer.isConnected());
    }

    // Two links between this terminal ("pk-T5") and one peer: a new link in the
    // direction of the held one replaces it (its dialler lost the held one); of
    // two in opposite directions the one dialled by the terminal whose id sorts
    // first stays ("pk-A1" sorts before "pk-T5", "pk-Z9" after), and the one
    // held is verified by a ping: held while it answers, dropped when it does
    // not, so the peer's next dial is taken.
    void duplicateLinks_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("heldIncoming");
        QTest::addColumn<bool>("heldAnswers");
        QTest::addColumn<bool>("newIncoming");
        QTest::addColumn<bool>("newStays");
        QTest::newRow("dialled again by the peer whose link is kept") << "pk-A1" << true << true << true << true;
        QTest::newRow("dialled again by the peer whose link is not kept") << "pk-Z9" << true << true << true << true;
        QTest::newRow("dialled again by this terminal") << "pk-A1" << false << true << false << true;
        QTest::newRow("ours replaces theirs") << "pk-Z9" << true << true << false << true;
        QTest::newRow("theirs replaces ours") << "pk-A1" << false << true << true << true;
        QTest::newRow("ours answers: theirs refused") << "pk-Z9" << false << true << true << false;
        QTest::newRow("theirs answers: ours refused") << "pk-A1" << true << true << false << false;
        QTest::newRow("ours silent: theirs taken on the next dial") << "pk-Z9" << false << false << true << true;
    }

    void duplicateLinks()
    {
        QFETCH(QString, id);
        QFETCH(bool, heldIncoming);
        QFETCH(bool, heldAnswers);
        QFETCH(bool, newIncoming);
        QFETCH(bool, newStays);
        WebSocketPeer &peer = startPeer(5);
        QObject ends;
        const auto held = openLink(ends, id, heldIncoming, heldAnswers);
        QVERIFY(waitUntil([&] { return held() && peer.peerIds() == QStringList{id}; }));

        auto fresh = openLink(ends, id, newIncoming, true);
        if (!newStays) {
            // Refused; the held link answers the ping that verifies it and stays.
            QVERIFY(waitUntil([&] { return !fresh(); }));
            // Waits out the probe's time-out on purpose: the held link is still there after it.
            QTest::qWait(LinkProbeMs + 500);
            QVERIFY(held());
            QCOMPARE(peer.peerIds(), QStringList{id});
            return;
        }
        if (!heldAnswers) {
            // Refused at first; the silent held link is dropped by the probe,
            // long before the pings would drop it (40 s after its last word).
            QVERIFY(waitUntil([&] { return !fresh(); }));
            QElapsedTimer clock;
            clock.start();
            QVERIFY(waitUntil([&] { return !held(); }, LinkProbeMs * 10));
            qInfo("the silent link was dropped %lld ms after the refusal", qlonglong(clock.elapsed()));
            QVERIFY2(clock.elapsed() < LinkProbeMs * 10, qPrintable(QString::number(clock.elapsed())));
            fresh = openLink(ends, id, newIncoming, true);
        }
        QVERIFY(waitUntil([&] { return fresh() && !held() && peer.peerIds() == QStringList{id}; }));
        // A negative check over a whole probe time-out: the new link is not dropped.
        QTest::qWait(LinkProbeMs + 500);
        QVERIFY(fresh());
        QCOMPARE(peer.peerIds(), QStringList{id});
    }

    // This terminal ("pk-T5") and a peer dial each other at once: the peer's
    // dial comes in, with its handshake, while this terminal's own dial to the
    // peer's listening end is under way. Both ends keep the link dialled by
    // the terminal whose id sorts first, and neither ever holds the other:
    // - this terminal sorts first ("pk-Z9") and its handshake went out: the
    //   peer's dial is closed unanswered, and the peer is registered once its
    //   answer comes on this terminal's dial;
    // - the peer sorts first ("pk-A1"): its dial is registered and answered,
    //   and this terminal lets its own dial go;
    // - this terminal sorts first but its dial is not connected yet (the far
    //   end never answers the upgrade): the peer's dial is taken and this
    //   terminal's own let go, so no second link reaches the peer later.
    // - the peer sorts first and closed this terminal's dial for its own
    //   (close reason "crossed") before that came: nothing failed, and its
    //   dial is taken when it comes.
    // In no case is the peer reported gone or dialled again, nor a closed
    // handshake counted.
    void crossedDials_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("upgraded");
        QTest::addColumn<bool>("theirsKept");
        QTest::addColumn<bool>("oursClosedFirst");
        QTest::newRow("this terminal sorts first") << "pk-Z9" << true << false << false;
        QTest::newRow("the peer sorts first") << "pk-A1" << true << true << false;
        QTest::newRow("this terminal's dial not connected yet") << "pk-Z9" << false << true << false;
        QTest::newRow("the peer sorts first and closed this terminal's dial") << "pk-A1" << true << true << true;
    }
    void crossedDials()
    {
        QFETCH(QString, id);
        QFETCH(bool, upgraded);
        QFETCH(bool, theirsKept);
        QFETCH(bool, oursClosedFirst);
        WebSocketPeer &peer = startPeer(5);
        peer.setHandshakeTimeout(10000);
        LogCapture log;
        QSignalSpy gone(&peer, &WebSocketPeer::deviceDisconnected);

        // The peer's listening end: it hears this terminal's dial and answers
        // its handshake only when told to, or never answers the upgrade.
        QWebSocketServer server(QStringLiteral("stand"), QWebSocketServer::NonSecureMode);
        QTcpServer silent;
        QPointer<QWebSocket> ours;
        QPointer<QTcpSocket> oursSilent;
        bool ourHandshakeHeard = false;
        quint16 port = 0;
        if (upgraded) {
            QVERIFY(server.listen(QHostAddress::LocalHost, 0));
            port = server.serverPort();
            connect(&server, &QWebSocketServer::newConnection, this, [&] {
                ours = server.nextPendingConnection();
                ours->setParent(&server);
                connect(ours, &QWebSocket::textMessageReceived, this, [&] { ourHandshakeHeard = true; });
            });
        } else {
            QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
            port = silent.serverPort();
            connect(&silent, &QTcpServer::newConnection, this, [&] { oursSilent = silent.nextPendingConnection(); });
        }
        QMetaObject::invokeMethod(&peer, "onPeerDiscovered", Q_ARG(QString, QStringLiteral("127.0.0.1")),
                                  Q_ARG(ushort, port));
        QVERIFY(waitUntil([&] { return upgraded ? ourHandshakeHeard : !oursSilent.isNull(); }));

        if (oursClosedFirst) {
            ours->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("crossed"));
            QVERIFY(waitUntil([&] { return !log.matching(QStringLiteral("op=drop_pending")).isEmpty(); }));
        }
        Stand theirs(id, 2);
        const QJsonObject handshake = theirs.handshake({{"ws_port", int(port)}});
        QVERIFY(theirs.open(peer.listeningPort()));
        theirs.send(handshake);
        if (theirsKept) {
            QVERIFY(waitUntil([&] { return peer.peerIds() == QStringList{id} && !theirs.ofType("handshake").isEmpty(); }));
            // This terminal's own dial is let go.
            QVERIFY(waitUntil([&] {
                return upgraded ? !ours || ours->state() == QAbstractSocket::UnconnectedState
                                : !oursSilent || oursSilent->state() == QAbstractSocket::UnconnectedState;
            }));
            QVERIFY(theirs.caughtUp());
            QVERIFY(!theirs.closed());
        } else {
            QVERIFY(waitUntil([&] { return theirs.closed(); }));
            QCOMPARE(theirs.socket.closeReason(), QStringLiteral("crossed"));
            QVERIFY(theirs.ofType("handshake").isEmpty());
            QVERIFY(peer.peerIds().isEmpty());
            ours->sendTextMessage(compact(handshake));
            QVERIFY(waitUntil([&] { return peer.peerIds() == QStringList{id}; }));
            QSignalSpy pong(ours.data(), &QWebSocket::pong);
            ours->ping();
            QVERIFY(pong.wait(5000));
        }
        QCOMPARE(peer.peerIds(), QStringList{id});
        QCOMPARE(gone.size(), 0);
        QVERIFY(log.matching(QStringLiteral("op=schedule_reconnect")).isEmpty());
        QVERIFY(log.matching(QStringLiteral("op=disconnected")).isEmpty());
        QVERIFY(log.matching(QStringLiteral("status=closed")).isEmpty());
    }

    // A peer with a lower id is elected: this terminal's rows of a burst go to
    // it as one sync request 1.5 s after the last, in journal order, and its
    // "ok" marks them sent; a repeated "ok" changes nothing.
    void aBurstGoesToTheMasterOnceAndItsOkMarksTheRowsSent()
    {
        WebSocketPeer &peer = startPeer(5);
        QSignalSpy master(&peer, &WebSocketPeer::masterChanged);
        QSignalSpy devices(&peer, &WebSocketPeer::heartbitDevice);
        auto stand = registeredStand(QStringLiteral("pk-M2"), 2);
        QVERIFY(stand);
        QCOMPARE(master.size(), 1);
        QCOMPARE(master.first().first().toBool(), false);
        QVERIFY(devices.last().first().value<LocalDevice>().is_master);

        const QStringList uuids{"o-1", "o-2", "o-3"};
        QElapsedTimer clock;
        clock.start();
        for (const QString &uuid : uuids) {
            QVERIFY(waitFor(m_app->env().syncModel.insert(journalledOrder(uuid))));
            QTest::qWait(200); // paces the burst: its rows 200 ms apart
        }
        QVERIFY(waitUntil([&] { return !stand->ofType("request").isEmpty(); }));
        QVERIFY2(clock.elapsed() >= 1500 + 2 * 200, qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(300); // a negative check: no second request
        QCOMPARE(stand->ofType("request").size(), 1);
        const QJsonObject request = stand->ofType("request").first();
        QStringList sent;
        for (const QJsonValue &row : request["payload"]["data"]["order"].toArray())
            sent << row["uuid"].toString();
        QCOMPARE(sent, uuids);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0"), 3);

        const QJsonObject ok{{"type", "response"}, {"cmd", "sync"}, {"status", "ok"}, {"from", "pk-M2"},
                             {"to", "pk-T5"},       {"request_id", request["request_id"]}};
        stand->send(ok);
        QVERIFY(waitUntil([] { return scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0") == 0; }));
        stand->send(ok);
        QVERIFY(stand->caughtUp());
        QTest::qWait(100); // a negative check: the repeated "ok" changes nothing later either
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync"), 3);
    }

    // Not master: a row is the master's to carry from the moment it is
    // journalled until the master answers, and this terminal's exchange takes
    // none of it meanwhile (posted beside the master's copy, the back office
    // would be sent it twice). The master's "ok" keeps an order's row for the
    // peers and ends a kitchen step's: the back office never returns those,
    // so nothing could ever clear one kept. A master lost before it answered
    // leaves the rows to the exchange again.
    void aRowOnItsWayToTheMasterIsNotTheExchanges()
    {
        WebSocketPeer &peer = startPeer(5);
        auto stand = registeredStand(QStringLiteral("pk-M2"), 2);
        QVERIFY(stand);
        QVERIFY(!peer.isMaster());
        SyncModel &journal = m_app->env().syncModel;
        // The tables of the rows this terminal's exchange would take now.
        const auto exchangeTakes = [&] {
            const QList<Sync> waiting = awaitFuture(journal.nextForBackOffice(QStringLiteral("sync"), 100));
            QStringList tables;
            QList<QString> uuids;
            for (const Sync &row : journal.road().take(waiting, JournalRoad::Event::ExchangeTakes)) {
                tables << row.name;
                uuids << row.uuid;
            }
            journal.road().leave(uuids, JournalRoad::Place::ToBackOffice);
            tables.sort();
            return tables;
        };
        ReceiptItemStatusAt step;
        step.setUuid(QStringLiteral("step-1"));
        step.setReceiptItemUuid(QStringLiteral("item-1"));
        step.setReadyAt(1000);
        QVERIFY(waitFor(journal.insert(journalledOrder(QStringLiteral("o-road")))));
        QVERIFY(waitFor(journal.insert(step)));
        QVERIFY(waitUntil([&] { return journal.road().onTheirWay() == 2; }));
        QCOMPARE(exchangeTakes(), QStringList{});
        QVERIFY(waitUntil([&] { return !stand->ofType("request").isEmpty(); }, 15000));
        QCOMPARE(exchangeTakes(), QStringList{});
        const QJsonObject request = stand->ofType("request").first();
        stand->send({{"type", "response"}, {"cmd", "sync"}, {"status", "ok"}, {"from", "pk-M2"}, {"to", "pk-T5"},
                     {"request_id", request["request_id"]}});
        QVERIFY(waitUntil([&] { return journal.road().onTheirWay() == 0; }));
        QCOMPARE(scalar("SELECT is_sync FROM sync WHERE name = 'order'"), int(SyncRepo::Kept));
        QCOMPARE(scalar("SELECT is_sync FROM sync WHERE name = 'receipt_item_status_at'"), int(SyncRepo::Sent));
        QCOMPARE(exchangeTakes(), QStringList{});

        QVERIFY(waitFor(journal.insert(journalledOrder(QStringLiteral("o-road-2")))));
        QVERIFY(waitUntil([&] { return stand->ofType("request").size() == 2; }, 15000));
        QCOMPARE(exchangeTakes(), QStringList{});
        stand->socket.abort();
        QVERIFY(waitUntil([&] { return peer.isMaster(); }));
        // Its own rows and the one kept for the lost master, all the exchange's now.
        QVERIFY(waitUntil([&] { return exchangeTakes() == QStringList({"order", "order"}); }));
        QCOMPARE(journal.road().onTheirWay(), 0);
    }

    void theBacklogGoesWholeInJournalOrder_data()
    {
        QTest::addColumn<int>("own");
        QTest::addColumn<int>("standsId");
        // Whether the batches are addressed to the stand (the master's backlog to a peer).
        QTest::addColumn<bool>("addressed");
        // The rows left unsent here once all went.
        QTest::addColumn<int>("unsentAfter");
        // The master's "ok" marks this terminal's rows sent.
        QTest::newRow("to a master that links") << 5 << 2 << false << 0;
        // A peer's answer marks nothing sent: the rows stay for the back office.
        QTest::newRow("from the master to a peer that links") << 1 << 7 << true << 1201;
    }

    // Rows journalled while the other end was not linked, far more than one
    // batch, all reach it once it links: in batches of at most 500, each sent
    // only once the one before is answered, every row once and in journal
    // order (three versions of each order, the later after the earlier). A
    // batch the other end could not keep goes again before any later one,
    // and a row journalled while the backlog runs follows it, once.
    void theBacklogGoesWholeInJournalOrder()
    {
        QFETCH(int, own);
        QFETCH(int, standsId);
        QFETCH(bool, addressed);
        QFETCH(int, unsentAfter);
        WebSocketPeer &peer = startPeer(own);
        QStringList made = journalVersions(400);
        QCOMPARE(made.size(), 1200);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0"), 1200);

        auto stand = registeredStand(QStringLiteral("pk-S%1").arg(standsId), standsId);
        QVERIFY(stand);
        QCOMPARE(peer.isMaster(), addressed);
        QStringList arrived;
        int answered = 0;
        bool refusedOne = false;
        bool journalledDuring = false;
        QElapsedTimer sinceLate;
        // Each batch is answered once it came; the second is refused once (and
        // comes again after a pause). The wait ends when every row made came,
        // the one journalled meanwhile too, or at the deadline.
        const QDeadlineTimer deadline(60000);
        while (arrived.size() < made.size() && !deadline.hasExpired()) {
            const QList<QJsonObject> requests = stand->ofType("request");
            if (requests.size() == answered) {
                QTest::qWait(20);
                continue;
            }
            QCOMPARE(requests.size(), answered + 1); // never a second batch before the answer
            const QJsonObject request = requests.last();
            QCOMPARE(request.value("to").toString(), addressed ? stand->id : QString());
            const QStringList rows = orderRows(request);
            QVERIFY2(rows.size() <= 500, qPrintable(QString::number(rows.size())));
            ++answered;
            if (answered == 2 && !refusedOne) {
                refusedOne = true;
                stand->send(syncAnswer(request, stand->id, false));
                continue;
            }
            arrived << rows;
            if (!journalledDuring) {
                journalledDuring = true;
                QVERIFY(waitFor(m_app->env().syncModel.insert(journalledOrder(QStringLiteral("bk-late"), "late"))));
                made << QStringLiteral("bk-late late");
                sinceLate.start();
            }
            stand->send(syncAnswer(request, stand->id, true));
        }
        QVERIFY(refusedOne);
        QVERIFY(stand->caughtUp());
        // A negative check: nothing comes after the last answer, nor once the
        // quiet period after the row journalled meanwhile is over.
        QTest::qWait(int(qMax<qint64>(300, SyncOutbox::QuietMs + 300 - sinceLate.elapsed())));
        QCOMPARE(stand->ofType("request").size(), answered);
        QCOMPARE(arrived, made);
        QVERIFY(peer.catchingUp().isEmpty());
        QVERIFY(waitUntil([&] { return scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0") == unsentAfter; }));
    }

    // Each linking peer has a backlog of its own. The master's new rows reach
    // a peer that is still being caught up after its backlog, once, also a
    // row the back office took meanwhile (which the backlog no longer
    // carries); a peer already caught up has them at once. A peer that leaves
    // in the middle is let go, and has the whole backlog when it links
    // again; the stop of the service ends every catch-up.
    void eachPeerIsCaughtUpOnItsOwnAndOneThatLeavesIsLetGo()
    {
        WebSocketPeer &peer = startPeer(1);
        const QStringList made = journalVersions(400);
        QCOMPARE(made.size(), 1200);
        auto caughtUp = registeredStand(QStringLiteral("pk-P7"), 7, true);
        QVERIFY(caughtUp);
        auto slow = registeredStand(QStringLiteral("pk-P8"), 8);
        QVERIFY(slow);
        QVERIFY(waitUntil([&] { return rowsReceived(*caughtUp) == made; }));
        QVERIFY(waitUntil([&] { return slow->ofType("request").size() == 1; }));
        QVERIFY(waitUntil([&] { return peer.catchingUp() == QStringList{slow->id}; }));

        // Journalled and taken by the back office at once.
        QVERIFY(waitFor(m_app->env().syncModel.insert(journalledOrder(QStringLiteral("bk-late"), "late"))));
        QVERIFY(!AsyncSQLQuery::execSync(QStringLiteral("UPDATE sync SET is_sync = 1 WHERE entity_uuid = ?"), false,
                                         {QStringLiteral("bk-late")})
                     .lastError()
                     .isValid());
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'bk-late' AND is_sync = 1"), 1);
        QVERIFY(waitUntil([&] { return rowsReceived(*caughtUp) == made + QStringList{"bk-late late"}; }));
        QVERIFY(caughtUp->ofType("request").last().value("to").isUndefined());
        QVERIFY(slow->caughtUp());
        QCOMPARE(slow->ofType("request").size(), 1);

        slow->answersAddressedSets = true;
        slow->send(syncAnswer(slow->ofType("request").first(), slow->id, true));
        QVERIFY(waitUntil([&] { return rowsReceived(*slow) == made + QStringList{"bk-late late"}; }));
        QVERIFY(slow->ofType("request").last().value("to").isUndefined());
        QVERIFY(waitUntil([&] { return peer.catchingUp().isEmpty(); }));

        auto leaving = registeredStand(QStringLiteral("pk-P9"), 9);
        QVERIFY(leaving);
        QVERIFY(waitUntil([&] { return leaving->ofType("request").size() == 1; }));
        QVERIFY(waitUntil([&] { return peer.catchingUp() == QStringList{leaving->id}; }));
        leaving->socket.close();
        QVERIFY(waitUntil([&] { return !peer.peerIds().contains(QStringLiteral("pk-P9")); }));
        QVERIFY(peer.catchingUp().isEmpty());
        leaving.reset();
        auto back = registeredStand(QStringLiteral("pk-P9"), 9, true);
        QVERIFY(back);
        QVERIFY(waitUntil([&] { return rowsReceived(*back) == made; }));
        QVERIFY(back->caughtUp());
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0"), 1200);

        auto stopped = registeredStand(QStringLiteral("pk-P10"), 10);
        QVERIFY(stopped);
        QVERIFY(waitUntil([&] { return stopped->ofType("request").size() == 1; }));
        QVERIFY(waitUntil([&] { return peer.catchingUp() == QStringList{stopped->id}; }));
        peer.stop();
        QVERIFY(peer.catchingUp().isEmpty());
    }

    // stop() with a dial under way (its far end never answers the upgrade)
    // and a connection that sent no handshake yet: both end, and nothing is
    // dialled again afterwards.
    void aStopDialsNothingAgain()
    {
        WebSocketPeer &peer = startPeer(5);
        peer.setRedialInterval(50);
        LogCapture log;
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QMetaObject::invokeMethod(&peer, "onPeerDiscovered", Q_ARG(QString, QStringLiteral("127.0.0.1")),
                                  Q_ARG(ushort, silent.serverPort()));
        QVERIFY(silent.waitForNewConnection(5000));
        QTcpSocket *dial = silent.nextPendingConnection();
        QTcpSocket quiet;
        quiet.connectToHost(QHostAddress::LocalHost, peer.listeningPort());
        QVERIFY(quiet.waitForConnected(5000));

        peer.stop();
        QVERIFY(waitUntil([&] { return dial->state() == QAbstractSocket::UnconnectedState || !dial->isValid(); }));
        // A negative check over many redial passes: no new connection comes.
        QTest::qWait(500);
        QVERIFY(!silent.hasPendingConnections());
        QVERIFY(log.matching(QStringLiteral("op=schedule_reconnect")).isEmpty());
        QVERIFY(log.matching(QStringLiteral("op=reconnect")).isEmpty());
    }

    // The catch-up follows the role, not the link: a peer linked while this
    // terminal was not master is caught up once it becomes master (its
    // master leaves), with every row it holds that the back office has not
    // taken, those it keeps for its peers too; losing the role ends it.
    void aPeerLinkedBeforeTheRoleIsCaughtUpWhenItComes()
    {
        WebSocketPeer &peer = startPeer(5);
        const QStringList made = journalVersions(100);
        // A third of them kept for the peers (a master took them on).
        QVERIFY(!AsyncSQLQuery::execSync(QStringLiteral("UPDATE sync SET is_sync = 4 WHERE id % 3 = 0"), false)
                     .lastError()
                     .isValid());
        auto master = registeredStand(QStringLiteral("pk-M1"), 1);
        QVERIFY(master);
        auto other = registeredStand(QStringLiteral("pk-O7"), 7, true);
        QVERIFY(other);
        QVERIFY(!peer.isMaster());
        QVERIFY(peer.catchingUp().isEmpty());
        QVERIFY(other->ofType("request").isEmpty());

        master->socket.close();
        QVERIFY(waitUntil([&] { return peer.isMaster(); }));
        QVERIFY(waitUntil([&] { return rowsReceived(*other) == made; }));
        QVERIFY(other->caughtUp());
        // Now master, it takes the kept rows on for the back office itself.
        QVERIFY(waitUntil([] { return scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0") == 300; }));
    }

    // A terminal that is not master keeps a change set its master addresses
    // to it (a batch of the master's backlog), passes nothing on for the back
    // office (its rows are kept for the peers, not unsent) and answers "ok"
    // once the rows are stored; a set the master sends to all is applied,
    // kept the same way and not answered.
    void aPeerAnswersTheMastersBacklogOnceStored()
    {
        WebSocketPeer &peer = startPeer(5);
        auto master = registeredStand(QStringLiteral("pk-M2"), 2);
        QVERIFY(master);
        QVERIFY(!peer.isMaster());
        const int unsent = scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0");
        auto changeSet = [](const QString &status, int updatedAt, const QString &requestId) {
            const QJsonObject change{{"uuid", "o-caught"}, {"status", status}, {"created_at", 100},
                                     {"updated_at", updatedAt}, {"updated_by", 2}};
            return QJsonObject{{"type", "request"}, {"cmd", "sync"}, {"from", "pk-M2"}, {"request_id", requestId},
                               {"payload", QJsonObject{{"data", QJsonObject{{"order", QJsonArray{change}}}}}}};
        };
        QJsonObject addressed = changeSet("given", 200, "21111111-2222-4333-8444-555555555555");
        addressed.insert("to", "pk-T5");
        int storedAtAnswer = -1;
        connect(&master->socket, &QWebSocket::textMessageReceived, this, [&] {
            if (storedAtAnswer < 0 && !master->ofType("response").isEmpty())
                storedAtAnswer = scalar("SELECT COUNT(*) FROM `order` WHERE uuid = 'o-caught' AND status = 'given'");
        });
        master->send(addressed);
        QVERIFY(waitUntil([&] { return !master->ofType("response").isEmpty(); }));
        const QJsonObject answer = master->ofType("response").first();
        QCOMPARE(answer.value("request_id"), addressed.value("request_id"));
        QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(answer.value("to").toString(), QStringLiteral("pk-M2"));
        QCOMPARE(storedAtAnswer, 1);

        master->send(changeSet("packaged-again", 300, "31111111-2222-4333-8444-555555555555"));
        QVERIFY(waitUntil([] {
            return scalar("SELECT COUNT(*) FROM `order` WHERE uuid = 'o-caught' AND status = 'packaged-again'") == 1;
        }));
        QVERIFY(master->caughtUp());
        QCOMPARE(master->ofType("response").size(), 1);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0"), unsent);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-caught' AND is_sync = 5"), 2);
    }

    // The master that stored them lost, a terminal that follows the next one
    // carries its own kept change again (unsent, counted, on its backlog to
    // that master) and leaves another terminal's kept change to the master of
    // the point: carried from here, it would reach its author again as news.
    void aLostKeeperReleasesOnlyThisTerminalsOwnKeptRows()
    {
        LogCapture log;
        WebSocketPeer &peer = startPeer(5);
        auto master = registeredStand(QStringLiteral("pk-M2"), 2);
        auto next = registeredStand(QStringLiteral("pk-N3"), 3);
        QVERIFY(master && next);
        QVERIFY(!peer.isMaster());
        // Following the first master known released what was kept before the
        // start; its backlog starts once that is done.
        QVERIFY(waitUntil([&] { return !log.matching(QStringLiteral("status=start master=\"pk-M2\"")).isEmpty(); }));
        QVERIFY(!AsyncSQLQuery::execSync(
                     QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync, updated_by, updated_at) "
                                    "VALUES ('own', 'o-own', 'order', '{\"uuid\":\"o-own\",\"updated_at\":100}', ?, 0, 100), "
                                    "('theirs', 'o-theirs', 'order', '{\"uuid\":\"o-theirs\",\"updated_at\":100}', ?, 0, 100)"),
                     false, {int(SyncRepo::Kept), int(SyncRepo::PeerKept)})
                     .lastError()
                     .isValid());

        master->socket.abort();
        // The backlog to the next master starts once the release is done.
        QVERIFY(waitUntil([&] { return !next->ofType("request").isEmpty(); }));
        QCOMPARE(scalar("SELECT is_sync FROM sync WHERE uuid = 'own'"), int(SyncRepo::Unsent));
        QCOMPARE(scalar("SELECT is_sync FROM sync WHERE uuid = 'theirs'"), int(SyncRepo::PeerKept));
        QStringList carried;
        const QJsonObject changes =
            next->ofType("request").first().value("payload").toObject().value("data").toObject();
        for (const QJsonValue &row : changes.value("order").toArray())
            carried << row.toObject().value("uuid").toString();
        QVERIFY2(carried.contains(QStringLiteral("o-own")) && !carried.contains(QStringLiteral("o-theirs")),
                 qPrintable(carried.join(QLatin1Char(' '))));
    }

    // A batch addressed to this terminal by a peer it does not know as master
    // yet (the sender took the place of a master whose end has not reached
    // this terminal) is stored, kept for the peers and answered to its
    // sender, as the master's own would be; it never goes on to the old master.
    void aBatchFromAPeerNotKnownAsMasterYetIsStoredAndAnswered()
    {
        WebSocketPeer &peer = startPeer(5);
        auto master = registeredStand(QStringLiteral("pk-M2"), 2);
        auto next = registeredStand(QStringLiteral("pk-N3"), 3);
        QVERIFY(master && next);
        QVERIFY(!peer.isMaster());
        const QJsonObject change{{"uuid", "o-next"}, {"status", "given"}, {"created_at", 100},
                                 {"updated_at", 200},  {"updated_by", 3}};
        const QString requestId = QStringLiteral("41111111-2222-4333-8444-555555555555");
        next->send({{"type", "request"}, {"cmd", "sync"}, {"from", "pk-N3"}, {"to", "pk-T5"}, {"request_id", requestId},
                    {"payload", QJsonObject{{"data", QJsonObject{{"order", QJsonArray{change}}}}}}});
        QVERIFY(waitUntil([&] { return !next->ofType("response").isEmpty(); }));
        QCOMPARE(next->ofType("response").first().value("request_id").toString(), requestId);
        QCOMPARE(next->ofType("response").first().value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-next' AND is_sync = 5"), 1);
        QVERIFY(master->caughtUp());
        for (const QJsonObject &request : master->ofType("request"))
            QVERIFY(request.value("request_id").toString() != requestId);
    }

    // A set of this master's own making that a peer passes back (it took it
    // for one to pass on to the master it knew, not having heard yet that
    // this terminal became master), new rows sent to all or a batch of a
    // catch-up alike, is answered "ok" to that peer, and neither journalled
    // again nor relayed to anybody, the client whose changes it may carry included.
    void aSetOfItsOwnThatComesBackIsAnsweredAndGoesNoFurther()
    {
        WebSocketPeer &peer = startPeer(1);
        auto passer = registeredStand(QStringLiteral("pk-P7"), 7, true);
        auto other = registeredStand(QStringLiteral("pk-P8"), 8, true);
        QVERIFY(passer && other);
        QSignalSpy devices(&peer, &WebSocketPeer::heartbitDevice);
        Stand client(QStringLiteral("wt-C1"));
        QVERIFY(client.open(peer.listeningPort()));
        client.send({{"type", "handshake"}, {"from", "wt-C1"}, {"role", "client"}, {"terminal_name", "W"}});
        QVERIFY(waitUntil([&] { return !devices.isEmpty() && peer.catchingUp().isEmpty(); }));

        QVERIFY(waitFor(m_app->env().syncModel.insert(journalledOrder(QStringLiteral("o-own"), "own"))));
        const auto carriesOwn = [](const QJsonObject &request) { return orderRows(request).contains("o-own own"); };
        QVERIFY(waitUntil([&] {
            const QList<QJsonObject> requests = client.ofType("request");
            return std::any_of(requests.cbegin(), requests.cend(), carriesOwn);
        }));
        auto late = registeredStand(QStringLiteral("pk-P9"), 9);
        QVERIFY(late);
        QVERIFY(waitUntil([&] { return late->ofType("request").size() == 1; }));
        QJsonObject batch = late->ofType("request").first();
        QCOMPARE(batch.value("to").toString(), QStringLiteral("pk-P9"));
        QVERIFY(carriesOwn(batch));
        QJsonObject toAll = client.ofType("request").last();
        QVERIFY(carriesOwn(toAll));
        const qsizetype toClient = client.ofType("request").size();
        const qsizetype toOther = other->ofType("request").size();

        // Passed back in the name of the peer that passes it, as a set on its way to a master is.
        toAll.insert("from", "pk-P7");
        passer->send(toAll);
        batch.insert("from", "pk-P9");
        late->send(batch);
        QVERIFY(waitUntil([&] { return !passer->ofType("response").isEmpty() && !late->ofType("response").isEmpty(); }));
        QCOMPARE(passer->ofType("response").first().value("request_id"), toAll.value("request_id"));
        QCOMPARE(passer->ofType("response").first().value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(late->ofType("response").first().value("request_id"), batch.value("request_id"));
        QCOMPARE(late->ofType("response").first().value("status").toString(), QStringLiteral("ok"));
        QVERIFY(passer->caughtUp() && late->caughtUp() && other->caughtUp() && client.caughtUp());
        QCOMPARE(client.ofType("request").size(), toClient);
        QCOMPARE(other->ofType("request").size(), toOther);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-own'"), 1);
    }

    void theElectionTakesOnlyKnownIds_data()
    {
        QTest::addColumn<int>("own");
        QTest::addColumn<QList<int>>("peers");
        // Who is master: "self", "peer <index>", several joined by ",", or "none".
        QTest::addColumn<QString>("masters");
        QTest::newRow("alone") << 5 << QList<int>{} << "self";
        QTest::newRow("alone, own id not known yet") << -1 << QList<int>{} << "none";
        QTest::newRow("the lowest peer") << 5 << QList<int>{7, 3} << "peer 1";
        QTest::newRow("own id the lowest") << 2 << QList<int>{5, 7} << "self";
        QTest::newRow("own id not known among known ones") << -1 << QList<int>{4, 2} << "peer 1";
        QTest::newRow("peers not known yet") << 5 << QList<int>{-1, -1} << "self";
        QTest::newRow("no id known") << -1 << QList<int>{-1} << "none";
        QTest::newRow("id 0") << 3 << QList<int>{0} << "peer 0";
        // A misconfigured point still has one master: the terminal id that sorts first ("pk-E0" before "pk-T5").
        QTest::newRow("the same id") << 3 << QList<int>{3} << "peer 0";
        QTest::newRow("the same id, not the lowest") << 3 << QList<int>{2, 2} << "peer 0";
        QTest::newRow("the same id as a peer, own the lowest") << 1 << QList<int>{4, 4} << "self";
    }

    // Over real links: the lowest known terminal user id is master, on this
    // terminal and on its device list; a terminal whose id is not known yet
    // (-1: its configuration has not arrived) is never master, not even alone.
    void theElectionTakesOnlyKnownIds()
    {
        QFETCH(int, own);
        QFETCH(QList<int>, peers);
        QFETCH(QString, masters);
        WebSocketPeer &peer = startPeer(own);
        QHash<QString, bool> flagged;
        connect(&peer, &WebSocketPeer::heartbitDevice, this,
                [&flagged](const LocalDevice &device) { flagged[device.uuid] = device.is_master; });
        std::vector<std::unique_ptr<Stand>> stands;
        for (int i = 0; i < peers.size(); ++i) {
            stands.push_back(registeredStand(QStringLiteral("pk-E%1").arg(i), peers[i]));
            QVERIFY(stands.back());
        }
        QStringList found;
        if (peer.isMaster())
            found << QStringLiteral("self");
        for (int i = 0; i < peers.size(); ++i) {
            if (flagged.value(QStringLiteral("pk-E%1").arg(i)))
                found << QStringLiteral("peer %1").arg(i);
        }
        QCOMPARE(found.isEmpty() ? QStringLiteral("none") : found.join(QLatin1Char(',')), masters);
    }

    // The election follows this terminal's configuration, which arrives after
    // the peer service started: not known yet, the terminal is not master and
    // flags its peer (7); given the id 5, it is master at once, and its links
    // are made again so that the peer hears its new handshake. The same
    // configuration set again changes nothing.
    void theElectionFollowsTheTerminalsConfiguration()
    {
        WebSocketPeer &peer = startPeer(-1);
        QVERIFY(!peer.isMaster());
        QHash<QString, bool> flagged;
        connect(&peer, &WebSocketPeer::heartbitDevice, this,
                [&flagged](const LocalDevice &device) { flagged[device.uuid] = device.is_master; });
        auto stand = registeredStand(QStringLiteral("pk-F1"), 7);
        QVERIFY(stand);
        QCOMPARE(stand->ofType("handshake").first().value("terminal_user_id").toInt(), -1);
        QVERIFY(!peer.isMaster());
        QVERIFY(flagged.value(QStringLiteral("pk-F1")));

        QSignalSpy master(&peer, &WebSocketPeer::masterChanged);
        const TermianlConfig configured(QJsonObject{{"user_id", 5}, {"point_uuid", Point}, {"name", "T5"}});
        m_app->env().terminalConfig.set(configured);
        QVERIFY(peer.isMaster());
        QCOMPARE(master.size(), 1);
        QVERIFY(waitUntil([&] { return stand->closed() && !peer.peerIds().contains(QStringLiteral("pk-F1")); }));

        auto again = registeredStand(QStringLiteral("pk-F1"), 7);
        QVERIFY(again);
        QCOMPARE(again->ofType("handshake").first().value("terminal_user_id").toInt(), 5);
        QCOMPARE(again->ofType("handshake").first().value("real_terminal_user_id").toInt(), 5);
        QVERIFY(!flagged.value(QStringLiteral("pk-F1")));

        m_app->env().terminalConfig.set(configured);
        QTest::qWait(200); // a negative check: the links are not made again
        QVERIFY(!again->closed());
        QCOMPARE(master.size(), 1);
    }

    // As master, a peer's change is relayed to the other peers (not back), and
    // confirmed only once it is applied and journalled for the back office; the
    // same request coming round again is neither applied, relayed nor confirmed.
    void theMasterRelaysConfirmsAfterJournallingAndDropsRepeats()
    {
        WebSocketPeer &peer = startPeer(1);
        auto sender = registeredStand(QStringLiteral("pk-P7"), 7);
        auto other = registeredStand(QStringLiteral("pk-P8"), 8);
        QVERIFY(sender && other);
        QVERIFY(peer.isMaster());

        const QJsonObject change{{"uuid", "o-relay"}, {"status", "packaged"}, {"created_at", 100},
                                 {"updated_at", 200},  {"updated_by", 3}};
        const QJsonObject request{{"type", "request"},  {"cmd", "sync"}, {"from", "pk-P7"},
                                  {"request_id", "11111111-2222-4333-8444-555555555555"},
                                  {"payload", QJsonObject{{"data", QJsonObject{{"order", QJsonArray{change}}}}}}};
        int journalledAtOk = -1;
        connect(&sender->socket, &QWebSocket::textMessageReceived, this, [&](const QString &text) {
            if (text.contains(QLatin1String("\"response\"")))
                journalledAtOk = scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = ?", {"o-relay"});
        });
        sender->send(request);
        QVERIFY(waitUntil([&] { return !sender->ofType("response").isEmpty() && !other->ofType("request").isEmpty(); }));
        QCOMPARE(sender->ofType("response").first().value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(journalledAtOk, 1);
        QCOMPARE(other->ofType("request").first(), request);
        QVERIFY(sender->ofType("request").isEmpty());
        QCOMPARE(scalar("SELECT COUNT(*) FROM `order` WHERE uuid = ? AND status = 'packaged'", {"o-relay"}), 1);

        other->send(request);
        QVERIFY(other->caughtUp());
        // A negative check: nothing of the repeat reaches the other links either.
        QTest::qWait(200);
        QCOMPARE(sender->ofType("request").size(), 0);
        QCOMPARE(other->ofType("response").size(), 0);
        QCOMPARE(sender->ofType("response").size(), 1);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = ?", {"o-relay"}), 1);
    }

    // Not master: a waiter client's set is applied here, passed on to the
    // master (not to the other peers) and answered with the master's answer;
    // an "ok" from a terminal the set was not sent to counts for nothing. When
    // the master goes before it answered, this terminal is master next: it
    // journals the set, answers "ok" and relays it.
    void aClientsSetIsConfirmedOnlyByTheMaster()
    {
        WebSocketPeer &peer = startPeer(5);
        auto master = registeredStand(QStringLiteral("pk-M2"), 2);
        auto other = registeredStand(QStringLiteral("pk-P8"), 8);
        QVERIFY(master && other);
        QVERIFY(!peer.isMaster());
        QSignalSpy devices(&peer, &WebSocketPeer::heartbitDevice);
        Stand client(QStringLiteral("wt-C1"));
        QVERIFY(client.open(peer.listeningPort()));
        client.send({{"type", "handshake"}, {"from", "wt-C1"}, {"role", "client"}, {"terminal_name", "W"}});
        QVERIFY(waitUntil([&] { return !devices.isEmpty(); }));

        const auto changeSet = [](const QString &requestId, const QString &order) {
            const QJsonObject change{{"uuid", order}, {"status", "packaged"}, {"created_at", 100},
                                     {"updated_at", 200}, {"updated_by", 3}};
            return QJsonObject{{"type", "request"}, {"cmd", "sync"}, {"from", "wt-C1"}, {"request_id", requestId},
                               {"payload", QJsonObject{{"data", QJsonObject{{"order", QJsonArray{change}}}}}}};
        };
        const auto okFrom = [](const QString &from, const QString &requestId) {
            return QJsonObject{{"type", "response"}, {"cmd", "sync"}, {"status", "ok"}, {"from", from},
                               {"to", "pk-T5"},       {"request_id", requestId}};
        };
        const QString first = QStringLiteral("11111111-0000-4000-8000-000000000001");
        client.send(changeSet(first, QStringLiteral("o-fwd-1")));
        QVERIFY(waitUntil([&] { return !master->ofType("request").isEmpty(); }));
        const QJsonObject forwarded = master->ofType("request").first();
        QCOMPARE(forwarded.value("from").toString(), QStringLiteral("pk-T5"));
        QCOMPARE(forwarded.value("request_id").toString(), first);
        QCOMPARE(forwarded.value("payload"), changeSet(first, QStringLiteral("o-fwd-1")).value("payload"));
        QVERIFY(waitUntil([] { return scalar("SELECT COUNT(*) FROM `order` WHERE uuid = 'o-fwd-1'") == 1; }));
        // Kept for the peers, not for this terminal to send to the back office.
        QVERIFY(waitUntil([] { return scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-fwd-1' AND is_sync = 5") == 1; }));
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-fwd-1' AND is_sync <> 5"), 0);

        other->send(okFrom(QStringLiteral("pk-P8"), first));
        QVERIFY(other->caughtUp());
        QTest::qWait(200); // a negative check: the client hears nothing of it
        QVERIFY(client.ofType("response").isEmpty());
        QVERIFY(other->ofType("request").isEmpty());
        master->send(okFrom(QStringLiteral("pk-M2"), first));
        QVERIFY(waitUntil([&] { return client.ofType("response").size() == 1; }));
        QCOMPARE(client.ofType("response").first().value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(client.ofType("response").first().value("request_id").toString(), first);

        const QString second = QStringLiteral("11111111-0000-4000-8000-000000000002");
        client.send(changeSet(second, QStringLiteral("o-fwd-2")));
        QVERIFY(waitUntil([&] { return master->ofType("request").size() == 2; }));
        master->socket.abort();
        QVERIFY(waitUntil([&] { return client.ofType("response").size() == 2; }));
        QVERIFY(peer.isMaster());
        QCOMPARE(client.ofType("response").last().value("status").toString(), QStringLiteral("ok"));
        // Kept here while it went to the old master, and taken on for the back office now: once.
        QVERIFY(waitUntil([] { return scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-fwd-2' AND is_sync = 0") == 1; }));
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-fwd-2'"), 1);
        const auto relayed = [&] {
            const QList<QJsonObject> requests = other->ofType("request");
            return std::any_of(requests.cbegin(), requests.cend(),
                               [&](const QJsonObject &request) { return request.value("request_id").toString() == second; });
        };
        QVERIFY(waitUntil(relayed));
    }

    // A client's set that is still being stored here (kept for the peers)
    // when the master it went to is lost is taken on for the back office once:
    // the take-on waits for that pass, and journals nothing of its own when
    // the pass kept the rows.
    void aSetStillBeingKeptIsJournalledOnceOnBecomingMaster()
    {
        WebSocketPeer &peer = startPeer(5);
        auto master = registeredStand(QStringLiteral("pk-M2"), 2);
        auto other = registeredStand(QStringLiteral("pk-P8"), 8);
        QVERIFY(master && other);
        QSignalSpy devices(&peer, &WebSocketPeer::heartbitDevice);
        Stand client(QStringLiteral("wt-C1"));
        QVERIFY(client.open(peer.listeningPort()));
        client.send({{"type", "handshake"}, {"from", "wt-C1"}, {"role", "client"}, {"terminal_name", "W"}});
        QVERIFY(waitUntil([&] { return !devices.isEmpty(); }));

        // Every write waits behind this one until the master is gone.
        QSemaphore gate;
        QFuture<void> held = WriteOrder::instance().submit([&gate] { gate.acquire(); });
        auto release = qScopeGuard([&] {
            gate.release();
            held.waitForFinished();
        });
        const QString requestId = QStringLiteral("11111111-0000-4000-8000-0000000000a1");
        const QJsonObject change{{"uuid", "o-kept-1"}, {"status", "packaged"}, {"created_at", 100},
                                 {"updated_at", 200}, {"updated_by", 3}};
        client.send({{"type", "request"}, {"cmd", "sync"}, {"from", "wt-C1"}, {"request_id", requestId},
                     {"payload", QJsonObject{{"data", QJsonObject{{"order", QJsonArray{change}}}}}}});
        QVERIFY(waitUntil([&] { return !master->ofType("request").isEmpty(); }));
        master->socket.abort();
        QVERIFY(waitUntil([&] { return peer.isMaster(); }));
        release.dismiss();
        gate.release();
        QVERIFY(waitFor(held));

        QVERIFY(waitUntil([&] { return client.ofType("response").size() == 1; }));
        QCOMPARE(client.ofType("response").first().value("status").toString(), QStringLiteral("ok"));
        const auto settled = [] {
            return scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-kept-1' AND is_sync = 5") == 0 &&
                   scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-kept-1' AND is_sync = 0") > 0;
        };
        QVERIFY(waitUntil(settled));
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-kept-1'"), 1);
        QCOMPARE(scalar("SELECT COUNT(*) FROM `order` WHERE uuid = 'o-kept-1'"), 1);
    }

    // With the point's terminals listed, initDB is answered only to a listed
    // terminal asking for itself, and never with the support secret's row or
    // the remote-control token; a refusal is logged without the sender.
    void initDbIsServedOnlyToThePointsTerminals()
    {
        LogCapture log;
        const qint64 refusedBefore = RefusalTally::memberMessages().counted(QStringLiteral("not-a-point-terminal"));
        WebSocketPeer &peer = startPeer(5);
        m_app->env().pointTerminalConfig.set(PointTerminalConfig(
            QJsonArray{QJsonObject{{"terminal_user_id", 5}}, QJsonObject{{"terminal_user_id", 7}, {"name", "Hall"}}}));
        const QString insert = QStringLiteral("INSERT INTO config (key, value, updated_at) VALUES (?, ?, 1)");
        AsyncSQLQuery::execSync(insert, false, {"support-secret", "00ff:abcdef"});
        AsyncSQLQuery::execSync(insert, false,
                                {"remote-control-config", R"({"host":"rc.example","token":"rc-token-42"})"});
        auto listed = registeredStand(QStringLiteral("pk-F7"), 7);
        auto stranger = registeredStand(QStringLiteral("pk-X9"), 9);
        QVERIFY(listed && stranger);
        Stand client(QStringLiteral("wt-EVIL"));
        QVERIFY(client.open(peer.listeningPort()));
        client.send({{"type", "handshake"}, {"from", "wt-EVIL"}, {"role", "client"}, {"terminal_name", "Evil"}});
        QVERIFY(client.caughtUp());

        const auto ask = [](Stand &stand, const QString &from) {
            stand.send({{"type", "request"}, {"cmd", "initDB"}, {"from", from},
                        {"request_id", QStringLiteral("req-") + from},
                        {"payload", QJsonObject{{"tables", QJsonArray{"config"}}}}});
        };
        ask(*stranger, stranger->id);
        ask(client, client.id);
        // Asking in a listed terminal's name on another connection.
        ask(*stranger, listed->id);
        QVERIFY(waitUntil([&] { return stranger->ofType("response").size() == 2 && !client.ofType("response").isEmpty(); }));
        for (const QJsonObject &answer : stranger->ofType("response") + client.ofType("response")) {
            QCOMPARE(answer.value("status").toString(), QStringLiteral("error"));
            QVERIFY(!answer.contains("payload"));
        }
        QTest::qWait(200); // a negative check: no answer goes to the terminal named
        QVERIFY(listed->ofType("response").isEmpty());

        ask(*listed, listed->id);
        QVERIFY(waitUntil([&] { return !listed->ofType("response").isEmpty(); }));
        const QJsonObject served = listed->ofType("response").first();
        QCOMPARE(served.value("status").toString(), QStringLiteral("ok"));
        QStringList keys;
        for (const QJsonValue &row : served["payload"]["config"].toArray()) {
            keys << row["key"].toString();
            if (row["key"].toString() == QLatin1String("remote-control-config"))
                QCOMPARE(row["value"].toString(), QStringLiteral(R"({"host":"rc.example"})"));
        }
        QVERIFY(keys.contains("remote-control-config"));
        QVERIFY(!keys.contains("support-secret"));

        // Counted with the other refusals, and no line names the sender.
        QCOMPARE(RefusalTally::memberMessages().counted(QStringLiteral("not-a-point-terminal")) - refusedBefore, 3);
        for (const LogCapture::Record &record : log.records()) {
            if (!record.message.contains(QLatin1String("refused")))
                continue;
            for (const QString &sender : {"pk-X9", "wt-EVIL", "pk-F7", "Evil"})
                QVERIFY2(!record.message.contains(sender), qPrintable(record.message));
        }
    }

    // With the point's terminals listed, a change set and a flow run are taken
    // only from a listed terminal: a stranger's set is answered "error" and
    // neither applied nor journalled for the back office, its run never
    // reaches the core; a listed terminal's set is applied and journalled. A
    // stranger with the lowest terminal user id is not taken for the master.
    void syncAndRunFlowComeOnlyFromThePointsTerminals()
    {
        const qint64 refusedBefore = RefusalTally::memberMessages().counted(QStringLiteral("not-a-point-terminal"));
        WebSocketPeer &peer = startPeer(5);
        m_app->env().pointTerminalConfig.set(PointTerminalConfig(
            QJsonArray{QJsonObject{{"terminal_user_id", 5}}, QJsonObject{{"terminal_user_id", 7}, {"name", "Hall"}}}));
        QSignalSpy runs(&peer, &WebSocketPeer::runFlow);
        auto listed = registeredStand(QStringLiteral("pk-F7"), 7);
        auto stranger = registeredStand(QStringLiteral("pk-X1"), 1);
        QVERIFY(listed && stranger);
        QVERIFY(peer.isMaster());

        const auto changeSet = [](const QString &from, const QString &requestId, const QString &order) {
            const QJsonObject change{{"uuid", order}, {"status", "packaged"}, {"created_at", 100},
                                     {"updated_at", 200}, {"updated_by", 3}};
            return QJsonObject{{"type", "request"}, {"cmd", "sync"}, {"from", from}, {"request_id", requestId},
                               {"payload", QJsonObject{{"data", QJsonObject{{"order", QJsonArray{change}}}}}}};
        };
        const auto runFlow = [](const QString &from, const QString &requestId) {
            return QJsonObject{{"type", "request"}, {"cmd", "runFlow"}, {"from", from}, {"request_id", requestId},
                               {"flow_name", "order_status"}, {"args", QJsonObject{{"uuid", "o-x"}}}};
        };
        stranger->send(changeSet(stranger->id, QStringLiteral("11111111-0000-4000-8000-0000000000a1"), "o-stranger"));
        stranger->send(runFlow(stranger->id, QStringLiteral("11111111-0000-4000-8000-0000000000a2")));
        // A run asked on a listed terminal's connection in another's name is refused too.
        listed->send(runFlow(stranger->id, QStringLiteral("11111111-0000-4000-8000-0000000000a3")));
        QVERIFY(waitUntil([&] { return stranger->ofType("response").size() == 2 && listed->ofType("response").size() == 1; }));
        for (const QJsonObject &answer : stranger->ofType("response") + listed->ofType("response"))
            QCOMPARE(answer.value("status").toString(), QStringLiteral("error"));
        QTest::qWait(200); // a negative check: nothing refused is run, applied or relayed later
        QCOMPARE(runs.size(), 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM `order` WHERE uuid = 'o-stranger'"), 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-stranger'"), 0);
        QVERIFY(listed->ofType("request").isEmpty());
        QCOMPARE(RefusalTally::memberMessages().counted(QStringLiteral("not-a-point-terminal")) - refusedBefore, 3);

        listed->send(changeSet(listed->id, QStringLiteral("11111111-0000-4000-8000-0000000000b1"), "o-listed"));
        listed->send(runFlow(listed->id, QStringLiteral("11111111-0000-4000-8000-0000000000b2")));
        // The run reaches the core (the spy keeps its promise, so it is not answered here).
        QVERIFY(waitUntil([&] { return listed->ofType("response").size() == 2 && runs.size() == 1; }));
        QCOMPARE(listed->ofType("response").at(1).value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-listed'"), 1);
    }

    // A run asked of the master through the core: only the master's answer to
    // that run counts (not another peer's, not an answer of another command);
    // a master that goes away, or one that never answers, gives the caller
    // "Сервер не ответил" instead of a wait for ever.
    void aRemoteRunIsAnsweredByTheMasterOrGivenUp()
    {
        // The core's own transport, on 127.0.0.1 without discovery (the tests' settings).
        m_app = std::make_unique<TestAppCore>();
        AppEnv &env = m_app->env();
        env.uuid.set(QStringLiteral("T5"));
        env.terminalConfig.set(TermianlConfig(QJsonObject{{"user_id", 5}, {"point_uuid", Point}, {"name", "T5"}}));
        env.waiterConfig.set(WaiterConfig(QJsonObject{{"port", 0}}));
        env.localSyncConfig.set(LocalSyncConfig(QJsonObject{{"type", "websocket"}}));
        AppCore &core = m_app->core();
        core.localSync()->run();
        auto *transport = qobject_cast<WebSocketPeer *>(core.localSync()->transport());
        QVERIFY(transport);
        const quint16 port = transport->listeningPort();
        const auto registered = [&](const QString &id, int userId) {
            auto stand = std::make_unique<Stand>(id, userId);
            if (!stand->open(port))
                return std::unique_ptr<Stand>();
            stand->send(stand->handshake());
            if (!waitUntil([&] { return transport->peerIds().contains(id); }))
                return std::unique_ptr<Stand>();
            return stand;
        };
        auto master = registered(QStringLiteral("pk-M2"), 2);
        auto other = registered(QStringLiteral("pk-P8"), 8);
        QVERIFY(master && other);
        QVERIFY(!transport->isMaster());

        ScriptCallbacks calls;
        // The message of each answer.
        const auto answers = [&] {
            QStringList messages;
            for (const QString &answer : calls.answers())
                messages << answer.section(QLatin1Char('|'), 0, 0);
            return messages;
        };
        const auto askedOf = [](Stand &stand) {
            QStringList ids;
            for (const QJsonObject &request : stand.ofType("request")) {
                if (request.value("cmd").toString() == QLatin1String("runFlow"))
                    ids << request.value("request_id").toString();
            }
            return ids;
        };
        const auto answer = [](Stand &stand, const QString &cmd, const QString &requestId, const QString &message) {
            stand.send({{"type", "response"}, {"cmd", cmd}, {"status", "error"}, {"from", stand.id}, {"to", "pk-T5"},
                        {"request_id", requestId}, {"error_message", message}, {"error_description", ""}});
        };

        core.remoteDispatch("order_status", QJsonObject{{"uuid", "o-1"}}, calls.callback("first"));
        QVERIFY(waitUntil([&] { return askedOf(*master).size() == 1; }));
        const QString first = askedOf(*master).first();
        QVERIFY(askedOf(*other).isEmpty());
        answer(*other, QStringLiteral("runFlow"), first, QStringLiteral("Чужой"));
        answer(*master, QStringLiteral("sync"), first, QStringLiteral("Не тот"));
        QVERIFY(other->caughtUp() && master->caughtUp());
        QTest::qWait(200); // a negative check: neither answer reaches the caller
        QVERIFY(answers().isEmpty());
        answer(*master, QStringLiteral("runFlow"), first, QStringLiteral("Заказ не найден"));
        QVERIFY(waitUntil([&] { return !answers().isEmpty(); }));
        answer(*master, QStringLiteral("runFlow"), first, QStringLiteral("Дважды"));
        QVERIFY(master->caughtUp());
        QTest::qWait(200); // a negative check: the caller is answered once
        QCOMPARE(answers(), QStringList{"first:Заказ не найден"});

        core.remoteDispatch("order_status", QJsonObject{{"uuid", "o-2"}}, calls.callback("dropped"));
        QVERIFY(waitUntil([&] { return askedOf(*master).size() == 2; }));
        master->socket.abort();
        QVERIFY(waitUntil([&] { return answers().size() == 2; }));
        QCOMPARE(answers().last(), "dropped:Сервер не ответил");

        auto silent = registered(QStringLiteral("pk-M1"), 1);
        QVERIFY(silent);
        core.setRemoteRunTimeout(300);
        core.remoteDispatch("order_status", QJsonObject{{"uuid", "o-3"}}, calls.callback("silent"));
        QVERIFY(waitUntil([&] { return askedOf(*silent).size() == 1; }));
        QVERIFY(waitUntil([&] { return answers().size() == 3; }));
        QCOMPARE(answers().last(), "silent:Сервер не ответил");
    }

    // With a point secret a dialler is heard only once its TLS handshake
    // proved the secret for its own name and this terminal's, and its
    // handshake carries that name; a client is refused. Whoever fails gets
    // nothing of this terminal, and staff are told why. The secret appears
    // in no log line.
    void withASecretOnlyAProvenDiallerIsHeard_data()
    {
        QTest::addColumn<QString>("dialler");
        QTest::addColumn<QString>("refusal"); // empty: registered
        QTest::newRow("proves the secret") << "right" << "";
        QTest::newRow("another secret") << "other secret" << "unproven";
        QTest::newRow("key for another listener") << "other listener" << "unproven";
        QTest::newRow("in the listener's own name") << "own name" << "unproven";
        QTest::newRow("handshake in another name") << "other name" << "not-the-proven-end";
        QTest::newRow("client") << "client" << "client-without-proof";
        QTest::newRow("plain WebSocket (older terminal)") << "plain" << "unproven";
    }
    void withASecretOnlyAProvenDiallerIsHeard()
    {
        QFETCH(QString, dialler);
        QFETCH(QString, refusal);
        const QByteArray secret("point-secret-0123456789abcdefghij");
        LogCapture log;
        WebSocketPeer &peer = startPeer(5, secret);
        QSignalSpy refused(&peer, &WebSocketPeer::peerRefused);
        const QString id = QStringLiteral("pk-G1");
        Stand stand(id);
        if (dialler == QLatin1String("plain"))
            stand.socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(peer.listeningPort())));
        else
            stand.openTls(peer.listeningPort(), dialler == QLatin1String("other secret") ? QByteArray("another-secret-0123456789abcdefgh") : secret,
                          dialler == QLatin1String("own name") ? QStringLiteral("pk-T5") : id,
                          dialler == QLatin1String("other listener") ? QStringLiteral("pk-T6") : QString());
        const bool tlsHolds = dialler == QLatin1String("right") || dialler == QLatin1String("other name") ||
                              dialler == QLatin1String("client");
        if (tlsHolds) {
            QVERIFY(waitUntil([&] { return stand.socket.state() == QAbstractSocket::ConnectedState; }));
            QCOMPARE(stand.hint, QStringLiteral("pk-T5"));
            if (dialler == QLatin1String("client"))
                stand.send({{"type", "handshake"}, {"from", id}, {"role", "client"}, {"terminal_name", "W"}});
            else
                stand.send(stand.handshake(dialler == QLatin1String("other name") ? QJsonObject{{"from", "pk-G2"}}
                                                                                   : QJsonObject{}));
        } else if (dialler == QLatin1String("plain")) {
            // The handshake of a terminal of an older version, sent once the upgrade would be done.
            connect(&stand.socket, &QWebSocket::connected, this,
                    [&] { stand.send(stand.handshake({{"challenge", QString(64, QLatin1Char('a'))}})); });
        }
        if (refusal.isEmpty()) {
            QVERIFY(waitUntil([&] { return peer.peerIds().contains(id) && !stand.ofType("handshake").isEmpty(); }));
            QCOMPARE(stand.ofType("handshake").first().value("from").toString(), QStringLiteral("pk-T5"));
            QVERIFY(refused.isEmpty());
        } else {
            QVERIFY(waitUntil([&] { return stand.closed() && !refused.isEmpty(); }));
            QVERIFY(peer.peerIds().isEmpty());
            QVERIFY(stand.received.isEmpty());
            QCOMPARE(refused.first().at(1).toString(), refusal);
        }
        for (const LogCapture::Record &record : log.records())
            QVERIFY(!record.message.contains(QString::fromLatin1(secret)));
    }

    // Refusals are counted per cause, not per source: thirty strangers from
    // thirty addresses that fail the proof are told to staff and the signal
    // once, and logged in a line or two that count all thirty.
    void refusalsAreCountedPerCause()
    {
        const QByteArray secret("point-secret-0123456789abcdefghij");
        LogCapture log;
        WebSocketPeer &peer = startPeer(5, secret);
        peer.setRefusalWindows(2000, 60000);
        QSignalSpy unheard(&peer, &ILocalSyncDbService::peerUnheard);
        QSignalSpy refused(&peer, &WebSocketPeer::peerRefused);
        constexpr int Strangers = 30;
        std::vector<std::unique_ptr<QTcpSocket>> strangers;
        for (quint32 n = 1; n <= Strangers; ++n) {
            auto socket = std::make_unique<QTcpSocket>();
            QVERIFY(socket->bind(QHostAddress(QHostAddress(QStringLiteral("127.0.1.0")).toIPv4Address() + n), 0));
            socket->connectToHost(QHostAddress::LocalHost, peer.listeningPort());
            connect(socket.get(), &QTcpSocket::connected, socket.get(),
                    [raw = socket.get()] { raw->write("GET / HTTP/1.1\r\nHost: x\r\n\r\n"); });
            strangers.push_back(std::move(socket));
        }
        const auto counted = [&] {
            qint64 sum = 0;
            for (const LogCapture::Record &record : log.matching("op=peer status=refused reason=unproven"))
                sum += QRegularExpression(QStringLiteral(" count=(\\d+) ")).match(record.message).captured(1).toLongLong();
            return sum;
        };
        QVERIFY2(waitUntil([&] { return counted() == Strangers; }, 20000), qPrintable(QString::number(counted())));
        QVERIFY(log.matching("op=peer status=refused reason=unproven").size() <= 3);
        QCOMPARE(unheard.size(), 1);
        QCOMPARE(refused.size(), 1);
    }

    // A dialler refused for what staff can mend is reported for them
    // (PeerSyncHealth), under the other end's address: one that speaks no
    // TLS (no secret, or an older version), one whose key was made with
    // another secret. A proven peer is reported heard.
    void aRefusedPeerIsReportedForStaff()
    {
        const QByteArray secret("point-secret-0123456789abcdefghij");
        WebSocketPeer &peer = startPeer(5, secret);
        // Every refusal passed on, not only the first of its cause in a second.
        peer.setRefusalWindows(RefusalTally::LogWindowMs, 0);
        QSignalSpy unheard(&peer, &ILocalSyncDbService::peerUnheard);
        QSignalSpy heard(&peer, &ILocalSyncDbService::peerHeard);
        const QString address = QStringLiteral("127.0.0.1");

        Stand plain(QStringLiteral("pk-N1"));
        plain.socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(peer.listeningPort())));
        QVERIFY(waitUntil([&] { return unheard.size() == 1; }));
        QCOMPARE(unheard.first().at(0).value<PeerSyncHealth::Cause>(), PeerSyncHealth::Cause::ProofRefused);
        QCOMPARE(unheard.first().at(1).toString(), address);

        Stand other(QStringLiteral("pk-G1"));
        other.openTls(peer.listeningPort(), QByteArray("another-secret-0123456789abcdefgh"), QStringLiteral("pk-G1"), QString());
        QVERIFY(waitUntil([&] { return unheard.size() == 2; }));
        QCOMPARE(unheard.at(1).at(0).value<PeerSyncHealth::Cause>(), PeerSyncHealth::Cause::ProofRefused);

        Stand proven(QStringLiteral("pk-G2"));
        proven.openTls(peer.listeningPort(), secret, QStringLiteral("pk-G2"), QString());
        QVERIFY(waitUntil([&] { return proven.socket.state() == QAbstractSocket::ConnectedState; }));
        proven.send(proven.handshake());
        QVERIFY(waitUntil([&] { return heard.size() == 1; }));
        QCOMPARE(heard.first().at(0).toString(), address);
        QCOMPARE(unheard.size(), 2);
    }

    // Dialling with a point secret: the listener is registered only when its
    // TLS handshake proved the secret in the name its handshake then carries.
    // A listener that names this terminal itself gets no key, one that speaks
    // no TLS hears nothing of this terminal in the clear.
    void withASecretADialledPeerMustProveItToo_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<QString>("refusal"); // empty: none reported
        QTest::addColumn<bool>("registered");
        QTest::newRow("proves the secret") << "right" << "" << true;
        QTest::newRow("another secret") << "other secret" << "unproven" << false;
        QTest::newRow("handshake in another name") << "other name" << "not-the-proven-end" << false;
        QTest::newRow("names this terminal") << "this terminal" << "" << false;
        QTest::newRow("plain WebSocket (older terminal)") << "plain" << "unanswered" << false;
    }
    void withASecretADialledPeerMustProveItToo()
    {
        QFETCH(QString, listener);
        QFETCH(QString, refusal);
        QFETCH(bool, registered);
        const QByteArray secret("point-secret-0123456789abcdefghij");
        LogCapture log;
        WebSocketPeer &peer = startPeer(5, secret);
        // The listener that never answers is refused when the handshake time
        // is out, and the one that gets no key must stay unreported past it.
        if (listener == QLatin1String("plain") || listener == QLatin1String("this terminal"))
            peer.setHandshakeTimeout(ShortHandshakeMs);
        QSignalSpy refused(&peer, &WebSocketPeer::peerRefused);
        const QString name = listener == QLatin1String("this terminal") ? QStringLiteral("pk-T5") : QStringLiteral("pk-L1");
        QSslServer tls;
        tls.setSslConfiguration(PeerMessages::linkTls(name));
        QString diallerName;
        connect(&tls, &QSslServer::preSharedKeyAuthenticationRequired, this,
                [&](QSslSocket *, QSslPreSharedKeyAuthenticator *authenticator) {
                    diallerName = QString::fromUtf8(authenticator->identity());
                    authenticator->setPreSharedKey(PeerMessages::linkKey(
                        listener == QLatin1String("other secret") ? QByteArray("another-secret-0123456789abcdefgh") : secret,
                        diallerName, name));
                });
        QWebSocketServer server(QStringLiteral("stand"), QWebSocketServer::NonSecureMode);
        connect(&tls, &QSslServer::pendingConnectionAvailable, this,
                [&] { server.handleConnection(tls.nextPendingConnection()); });
        quint16 port = 0;
        if (listener == QLatin1String("plain")) {
            QVERIFY(server.listen(QHostAddress::LocalHost, 0));
            port = server.serverPort();
        } else {
            QVERIFY(tls.listen(QHostAddress::LocalHost, 0));
            port = tls.serverPort();
        }
        QList<QJsonObject> heard;
        QPointer<QWebSocket> far;
        connect(&server, &QWebSocketServer::newConnection, this, [&] {
            far = server.nextPendingConnection();
            far->setParent(&server);
            connect(far, &QWebSocket::textMessageReceived, this, [&](const QString &text) {
                heard << QJsonDocument::fromJson(text.toUtf8()).object();
                Stand self(listener == QLatin1String("other name") ? QStringLiteral("pk-L2") : QStringLiteral("pk-L1"), 9);
                far->sendTextMessage(compact(self.handshake()));
            });
        });
        QMetaObject::invokeMethod(&peer, "onPeerDiscovered", Q_ARG(QString, QStringLiteral("127.0.0.1")),
                                  Q_ARG(ushort, port));
        if (registered) {
            QVERIFY(waitUntil([&] { return peer.peerIds().contains("pk-L1"); }));
            QCOMPARE(diallerName, QStringLiteral("pk-T5"));
            QCOMPARE(heard.first().value("from").toString(), QStringLiteral("pk-T5"));
            return;
        }
        if (!refusal.isEmpty()) {
            QVERIFY(waitUntil([&] { return !refused.isEmpty(); }));
            QCOMPARE(refused.first().at(1).toString(), refusal);
        } else {
            QVERIFY(waitUntil([&] { return !log.matching("op=dial status=dropped reason=held-or-self").isEmpty(); }));
            // A negative check past the handshake time-out: no refusal is reported.
            QTest::qWait(ShortHandshakeMs + 200);
            QVERIFY(refused.isEmpty());
        }
        QVERIFY(!peer.peerIds().contains("pk-L1"));
        if (listener != QLatin1String("other name"))
            QVERIFY(heard.isEmpty());
    }

    // With a point secret the peer dials only what a signed announcement
    // names: an unsigned one (as an older terminal sends) and one signed under
    // another secret are refused and reported, and a signed one is dialled.
    void withASecretOnlySignedAnnouncementsAreDialled()
    {
        const QByteArray secret("point-secret-0123456789abcdefghij");
        WebSocketPeer &peer = startPeer(5, secret);
        QSignalSpy refused(&peer, &WebSocketPeer::peerRefused);
        QTcpServer named;
        QTcpServer fresh;
        QVERIFY(named.listen(QHostAddress::LocalHost, 0));
        QVERIFY(fresh.listen(QHostAddress::LocalHost, 0));
        int namedDials = 0;
        connect(&named, &QTcpServer::newConnection, this, [&] { ++namedDials; });
        QUdpSocket stranger;
        const auto send = [&](const QByteArray &datagram) {
            stranger.writeDatagram(datagram, QHostAddress::LocalHost, m_discoveryPort);
        };
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        send("KXPEER:" + QByteArray::number(named.serverPort()));
        send(PeerMessages::signedDatagram("another-secret-0123456789abcdefgh", "A", named.serverPort(), now, "pk-S1"));
        // Datagrams are read in order: once this one is dialled the others were read.
        send(PeerMessages::signedDatagram(secret, "A", fresh.serverPort(), now, "pk-S2"));
        QVERIFY(waitUntil([&] { return fresh.hasPendingConnections(); }));
        QCOMPARE(namedDials, 0);
        QStringList reasons;
        for (const QList<QVariant> &refusal : std::as_const(refused))
            reasons << refusal.at(1).toString();
        QCOMPARE(reasons, QStringList({"unsigned", "bad-signature"}));
    }

    // Before its handshake a link takes no frame larger than a handshake: a
    // first frame of 60 MB closes it at its header, long before the
    // handshake time is out and before the sender has sent half of it, with
    // a secret (from a dialler that proved it) and without.
    void aLargeFirstFrameClosesTheLink_data()
    {
        QTest::addColumn<bool>("secret");
        QTest::newRow("no secret") << false;
        QTest::newRow("proven dialler") << true;
    }
    void aLargeFirstFrameClosesTheLink()
    {
        QFETCH(bool, secret);
        const QByteArray key("point-secret-0123456789abcdefghij");
        LogCapture log;
        WebSocketPeer &peer = startPeer(5, secret ? key : QByteArray());
        peer.setHandshakeTimeout(60000);
        constexpr qint64 Frame = 60 * 1024 * 1024;
        LargeFrameDialler sender(peer.listeningPort(), Frame, secret ? key : QByteArray(), QStringLiteral("pk-G1"));
        QVERIFY(waitUntil([&] { return sender.ended(); }, 30000));
        qInfo("closed %lld ms after the frame's header, %lld KiB of its payload sent", sender.closedAfterMs(),
              sender.payloadSent() / 1024);
        QVERIFY(sender.upgraded());
        QVERIFY2(sender.payloadSent() < Frame / 2, qPrintable(QString::number(sender.payloadSent())));
        QVERIFY(!log.matching("reason=closed-before-handshake").isEmpty());
        QVERIFY(peer.peerIds().isEmpty());
    }

    // A point secret shorter than 32 characters is refused: the peer does not
    // listen, and says why in the log; one of 32 characters is taken.
    void aShortSecretIsRefused()
    {
        LogCapture log;
        WebSocketPeer &shortOne = startPeer(5, QByteArray(31, 'x'));
        QCOMPARE(shortOne.listeningPort(), quint16(0));
        QVERIFY(shortOne.pointSecretRefused());
        QCOMPARE(log.matching("status=refused reason=short-secret min=32").size(), 1);
        cleanup();
        WebSocketPeer &longEnough = startPeer(5, QByteArray(32, 'x'));
        QVERIFY(longEnough.listeningPort() != 0);
    }

    // Only the answer to this terminal's own initDB request is applied.
    void onlyTheAnswerToOwnInitDbRequestIsApplied()
    {
        WebSocketPeer &peer = startPeer(5);
        QSignalSpy first(&peer, &WebSocketPeer::firstSyncFinished);
        auto stand = registeredStand(QStringLiteral("pk-D1"), 7);
        QVERIFY(stand);
        const auto answer = [&](const QString &requestId) {
            stand->send({{"type", "response"}, {"cmd", "initDB"}, {"status", "ok"}, {"from", "pk-D1"},
                         {"to", "pk-T5"},       {"request_id", requestId},
                         {"payload", QJsonObject{{"hall", QJsonArray()}}}});
        };
        answer(QStringLiteral("99999999-2222-4333-8444-555555555555"));
        QVERIFY(stand->caughtUp());
        QTest::qWait(100); // a negative check: it is not applied later either
        QCOMPARE(first.size(), 0);

        peer.requestInitDb(QStringLiteral("pk-D1"));
        QVERIFY(waitUntil([&] { return !stand->ofType("request").isEmpty(); }));
        const QJsonObject request = stand->ofType("request").first();
        QCOMPARE(request.value("cmd").toString(), QStringLiteral("initDB"));
        answer(request.value("request_id").toString());
        QVERIFY(waitUntil([&] { return first.size() == 1; }));
    }

    // A peer this terminal dialled that goes away is dialled again at each
    // pass until it is back, which ends the dialling; one that stays away is
    // one target however its dials fail, dialled MaxAttempts times in all and
    // then given up, and the dialling ends.
    void aLostPeerIsDialledAgainUntilBackOrGivenUp()
    {
        WebSocketPeer &peer = startPeer(5);
        LogCapture log;
        QWebSocketServer server(QStringLiteral("stand"), QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = server.serverPort();
        QList<QWebSocket *> accepted;
        connect(&server, &QWebSocketServer::newConnection, this, [&] {
            QWebSocket *socket = server.nextPendingConnection();
            socket->setParent(&server);
            accepted << socket;
            connect(socket, &QWebSocket::textMessageReceived, this, [socket](const QString &) {
                Stand answer(QStringLiteral("pk-Z9"), 9);
                socket->sendTextMessage(compact(answer.handshake({{"ws_port", 0}})));
            });
        });
        const auto dial = [&] { QMetaObject::invokeMethod(&peer, "tryReconnect"); };
        const auto attempts = [&] { return log.matching(QStringLiteral("op=reconnect id=")).size(); };
        QMetaObject::invokeMethod(&peer, "onPeerDiscovered", Q_ARG(QString, QStringLiteral("127.0.0.1")),
                                  Q_ARG(ushort, port));
        QVERIFY(waitUntil([&] { return peer.peerIds().contains(QStringLiteral("pk-Z9")); }));

        server.close();
        accepted.last()->close();
        QVERIFY(waitUntil([&] { return peer.peerIds().isEmpty(); }));
        dial();
        QVERIFY(waitUntil([&] { return !log.matching(QStringLiteral("op=schedule_reconnect id=\"127.0.0.1:")).isEmpty(); }));
        QCOMPARE(attempts(), 1);
        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        dial();
        QVERIFY(waitUntil([&] { return peer.peerIds().contains(QStringLiteral("pk-Z9")); }));
        const int whenBack = attempts();
        dial();
        dial();
        QCOMPARE(attempts(), whenBack);

        server.close();
        accepted.last()->close();
        QVERIFY(waitUntil([&] { return peer.peerIds().isEmpty(); }));
        // Each dial is let fail (it is scheduled again) before the next pass,
        // since a pass while a dial is under way dials nothing; the dialling
        // has ended at the first pass that dials nothing.
        const auto dials = [&] { return log.matching(QStringLiteral(" attempt=")).size(); };
        const auto failures = [&] {
            return log.matching(QStringLiteral("op=schedule_reconnect id=\"127.0.0.1:%1\"").arg(port)).size();
        };
        const int dialsBefore = dials();
        int pass = 0;
        for (; pass < 400; ++pass) {
            const int failed = failures();
            const int before = dials();
            dial();
            if (dials() == before)
                break;
            QVERIFY(waitUntil([&] { return failures() > failed; }));
        }
        QVERIFY(pass < 400);
        QCOMPARE(dials() - dialsBefore, WebSocketPeer::ReconnectAttempts);
        QCOMPARE(log.matching(QStringLiteral("status=give-up")).size(), 1);
        QVERIFY(!log.matching(QStringLiteral("id=\"127.0.0.1:%1\" status=give-up").arg(port)).isEmpty());
        const int spent = attempts();
        dial();
        QCOMPARE(attempts(), spent);
    }

    // A member of the point (a peer that proved the secret) sends bad
    // messages of every kind as fast as the link takes them, 48,000 within
    // 10 s: they cost a constant in the log (each cause one line at once and
    // one a minute), and a good change sent after them still crosses.
    void aMembersBadMessagesCostAConstantInTheLog()
    {
        const QByteArray secret("point-secret-0123456789abcdefghij");
        WebSocketPeer &peer = startPeer(1, secret);
        // As the application core hears its peers (a private slot of the core).
        QVERIFY(connect(&peer, SIGNAL(runFlow(QString, QJsonObject, QSharedPointer<QPromise<FlowResult>>)), &m_app->core(),
                        SLOT(runRemoteDispatch(QString, QJsonObject, QSharedPointer<QPromise<FlowResult>>))));
        Stand member(QStringLiteral("pk-M2"), 2);
        member.openTls(peer.listeningPort(), secret, member.id);
        QVERIFY(waitUntil([&] { return member.socket.state() == QAbstractSocket::ConnectedState; }));
        member.send(member.handshake());
        QVERIFY(waitUntil([&] { return peer.peerIds().contains(member.id); }));
        QVERIFY(member.caughtUp());

        LogCapture log;
        const QString self = QStringLiteral("pk-T5");
        const QJsonObject seen{{"type", "request"}, {"cmd", "sync"}, {"from", member.id}, {"request_id", "seen-0"},
                               {"payload", QJsonObject{{"data", QJsonObject{}}}}};
        member.send(seen);
        // Each kind of bad message, the i-th of its kind.
        const QList<std::function<QString(int)>> kinds{
            [](int) { return QStringLiteral("{not json"); },
            [&](int i) {
                return compact({{"type", "request"}, {"cmd", "sync"}, {"from", member.id},
                                {"request_id", QStringLiteral("bad-rows-%1").arg(i)},
                                {"payload", QJsonObject{{"data", QJsonObject{{"order", QJsonArray{5, "x"}}}}}}});
            },
            [&](int i) { return compact(PeerMessages::response("sync", QStringLiteral("asked-nothing-%1").arg(i), "ok", self, member.id)); },
            [&](int i) { return compact(PeerMessages::response("runFlow", QStringLiteral("ran-nothing-%1").arg(i), "ok", self, member.id)); },
            [&](int i) {
                return compact(PeerMessages::response("initDB", QStringLiteral("init-nothing-%1").arg(i), "ok", self, member.id,
                                                      QJsonObject{{"hall", QJsonArray{PeerMessages::hallRow()}}}));
            },
            [&](int i) {
                return compact({{"type", "request"}, {"cmd", "runFlow"}, {"from", member.id},
                                {"request_id", QStringLiteral("run-%1").arg(i)}, {"flow_name", "noSuchFlow"}, {"args", QJsonObject{}}});
            },
            [&](int i) {
                return compact({{"type", "request"}, {"cmd", "initDB"}, {"from", member.id},
                                {"request_id", QStringLiteral("init-%1").arg(i)},
                                {"payload", QJsonObject{{"tables", QJsonArray{"no_such_table"}}}}});
            },
            [&](int) { return compact(seen); },
        };
        const int before = log.records().size();
        constexpr int Messages = 48000;
        QElapsedTimer clock;
        clock.start();
        int sent = 0;
        while (sent < Messages && clock.elapsed() < 10000) {
            for (int burst = 0; burst < 400 && sent < Messages; ++burst, ++sent)
                member.socket.sendTextMessage(kinds.at(sent % kinds.size())(sent / int(kinds.size())));
            // The link's pace: what was sent is read before more goes.
            QVERIFY(member.caughtUp());
        }
        const qint64 tookMs = clock.elapsed();

        const QJsonObject change{{"uuid", "o-after-flood"}, {"status", "packaged"}, {"created_at", 100},
                                 {"updated_at", 200},       {"updated_by", 3}};
        member.send({{"type", "request"}, {"cmd", "sync"}, {"from", member.id}, {"request_id", "good-after-flood"},
                     {"payload", QJsonObject{{"data", QJsonObject{{"order", QJsonArray{change}}}}}}});
        QVERIFY(waitUntil([&] {
            return scalar("SELECT COUNT(*) FROM `order` WHERE uuid = ? AND status = 'packaged'", {"o-after-flood"}) == 1;
        }, 20000));
        const int added = log.records().size() - before;
        qInfo().noquote() << QStringLiteral("flood: %1 bad messages in %2 ms, %3 log records added").arg(sent).arg(tookMs).arg(added);
        QVERIFY2(sent >= 8000, qPrintable(QStringLiteral("only %1 messages went in 10 s").arg(sent)));
        QVERIFY2(added <= 1000, qPrintable(QStringLiteral("%1 records for %2 messages").arg(added).arg(sent)));
        QVERIFY(!log.matching(QStringLiteral("[SYNC] op=message status=refused reason=row-refused")).isEmpty());
        QVERIFY(RefusalTally::memberMessages().counted(QStringLiteral("response-unasked")) >= sent / int(kinds.size()));
    }

    void aRedialTakesOnlyTheLostPeer_data()
    {
        QTest::addColumn<QByteArray>("secret");
        QTest::newRow("without a secret") << QByteArray();
        QTest::newRow("with the point's secret") << QByteArray("point-secret-0123456789abcdefghij");
    }

    // A lost peer's address taken over by another terminal (another set-up
    // reusing the port, with the same point and, here, the same secret): the
    // redial reaches it, and it is not taken as the lost peer, nor as any
    // peer; the lost one back at its address is taken again.
    void aRedialTakesOnlyTheLostPeer()
    {
        QFETCH(QByteArray, secret);
        WebSocketPeer &peer = startPeer(5, secret);
        LogCapture log;
        auto lost = std::make_unique<StandListener>(QStringLiteral("pk-Z9"), secret);
        QVERIFY(lost->listen(0));
        const quint16 port = lost->port();
        QMetaObject::invokeMethod(&peer, "onPeerDiscovered", Q_ARG(QString, QStringLiteral("127.0.0.1")),
                                  Q_ARG(ushort, port));
        QVERIFY(waitUntil([&] { return peer.peerIds().contains(QStringLiteral("pk-Z9")); }));
        lost->quit();
        lost.reset();
        QVERIFY(waitUntil([&] { return peer.peerIds().isEmpty(); }));

        StandListener other(QStringLiteral("pk-Y8"), secret);
        QVERIFY(other.listen(port));
        QSignalSpy registered(&peer, &WebSocketPeer::heartbitDevice);
        // Each refused dial is scheduled again under its address (the target keeps its count).
        const auto failures = [&] {
            return log.matching(QStringLiteral("op=schedule_reconnect id=\"127.0.0.1:%1\"").arg(port)).size();
        };
        for (int pass = 1; pass <= 2; ++pass) {
            const int failed = failures();
            QMetaObject::invokeMethod(&peer, "tryReconnect");
            QVERIFY(waitUntil([&] { return other.sockets.size() >= pass && failures() > failed; }));
        }
        QCOMPARE(log.matching(QStringLiteral("reason=not-the-dialled-peer")).size(), 1);
        QVERIFY(peer.peerIds().isEmpty());
        QVERIFY(registered.isEmpty());
        QVERIFY(peer.isMaster());
        other.quit();

        StandListener back(QStringLiteral("pk-Z9"), secret);
        QVERIFY(back.listen(port));
        QMetaObject::invokeMethod(&peer, "tryReconnect");
        QVERIFY(waitUntil([&] { return peer.peerIds() == QStringList{QStringLiteral("pk-Z9")}; }));
    }

    void aFailedDialIsDialledAgainUntilTheLinkHolds_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("timed out: a listener that never answers") << true;
        QTest::newRow("refused: nobody listens") << false;
    }

    // A dial that times out before its handshake (the far end took the
    // connection and says nothing, as a stalled terminal does) or that is
    // refused is dialled again on the redial schedule, without any new
    // announcement, until the terminal there answers and the link holds.
    void aFailedDialIsDialledAgainUntilTheLinkHolds()
    {
        QFETCH(bool, silent);
        WebSocketPeer &peer = startPeer(5);
        peer.setHandshakeTimeout(ShortHandshakeMs);
        peer.setRedialInterval(150);
        LogCapture log;
        const auto dials = [&] { return log.matching(QStringLiteral(" attempt=")).size(); };
        QTcpServer stalled;
        QVERIFY(stalled.listen(QHostAddress::LocalHost, 0));
        const quint16 port = stalled.serverPort();
        QList<QTcpSocket *> held;
        connect(&stalled, &QTcpServer::newConnection, this, [&] { held << stalled.nextPendingConnection(); });
        if (!silent)
            stalled.close();
        QMetaObject::invokeMethod(&peer, "onPeerDiscovered", Q_ARG(QString, QStringLiteral("127.0.0.1")),
                                  Q_ARG(ushort, port));
        // Dialled again twice, each dial failing in its own way.
        QVERIFY(waitUntil([&] { return dials() >= 2; }));
        QVERIFY(peer.peerIds().isEmpty());
        if (silent)
            QVERIFY(!log.matching(QStringLiteral("handshake-timeout")).isEmpty());
        stalled.close();
        qDeleteAll(held);
        // The dial that holds has the whole handshake time.
        peer.setHandshakeTimeout(HandshakeMs);

        QWebSocketServer server(QStringLiteral("stand"), QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        connect(&server, &QWebSocketServer::newConnection, this, [&] {
            QWebSocket *socket = server.nextPendingConnection();
            socket->setParent(&server);
            connect(socket, &QWebSocket::textMessageReceived, this, [socket](const QString &) {
                socket->sendTextMessage(compact(Stand(QStringLiteral("pk-R1"), 9).handshake({{"ws_port", 0}})));
            });
        });
        QVERIFY(waitUntil([&] { return peer.peerIds().contains(QStringLiteral("pk-R1")); }));
        // The link holds, and the dialling has ended.
        const int spent = dials();
        QTest::qWait(500); // a negative check: three passes dial nothing more
        QCOMPARE(dials(), spent);
        QVERIFY(peer.peerIds().contains(QStringLiteral("pk-R1")));
    }

    // The waiter edition starts nothing.
    void theWaiterEditionDoesNotListen()
    {
        QCoreApplication::instance()->setProperty("SHORT_APP_NAME", QStringLiteral("wt"));
        WebSocketPeer &peer = startPeer(5);
        QCoreApplication::instance()->setProperty("SHORT_APP_NAME", QStringLiteral("pk"));
        QCOMPARE(peer.listeningPort(), quint16(0));
        QVERIFY(peer.id().isEmpty());
    }

    // A peer that answers pings stays; one whose connection ends is reported gone.
    void aPeerAnsweringPingsStaysAndALostOneIsReported()
    {
        WebSocketPeer &peer = startPeer(5);
        QSignalSpy gone(&peer, &WebSocketPeer::deviceDisconnected);
        auto stand = registeredStand(QStringLiteral("pk-K1"), 7);
        QVERIFY(stand);
        QSignalSpy heard(&peer, &WebSocketPeer::heartbitDevice);
        for (int tick = 0; tick < 4; ++tick) {
            const qsizetype before = heard.size();
            QMetaObject::invokeMethod(&peer, "pingAllPeers");
            // Its pong, before the next tick.
            QVERIFY(waitUntil([&] { return heard.size() > before; }));
        }
        QVERIFY(!stand->closed());
        QVERIFY(peer.peerIds().contains(QStringLiteral("pk-K1")));

        stand->socket.close();
        QVERIFY(waitUntil([&] { return gone.size() == 1; }));
        QCOMPARE(gone.first().first().toString(), QStringLiteral("pk-K1"));
        QVERIFY(!peer.isConnected());
    }

    // Each pong of a peer is word from it: the device list hears of the peer
    // again with the time of the pong, so its age starts again from 0.
    void aPongRefreshesThePeersLastHeartbeat()
    {
        WebSocketPeer &peer = startPeer(5);
        auto stand = registeredStand(QStringLiteral("pk-K2"), 7);
        QVERIFY(stand);
        QSignalSpy devices(&peer, &WebSocketPeer::heartbitDevice);
        for (int round = 0; round < 3; ++round) {
            const qint64 pinged = QDateTime::currentSecsSinceEpoch();
            const qsizetype before = devices.size();
            QMetaObject::invokeMethod(&peer, "pingAllPeers");
            QVERIFY(waitUntil([&] { return devices.size() > before; }));
            const LocalDevice device = devices.last().first().value<LocalDevice>();
            QCOMPARE(device.uuid, QStringLiteral("pk-K2"));
            QVERIFY(device.online);
            QVERIFY2(device.lastHeartbeat >= pinged && device.lastHeartbeat <= QDateTime::currentSecsSinceEpoch(),
                     qPrintable(QString::number(device.lastHeartbeat - pinged)));
        }
        QVERIFY(!stand->closed());
    }

    // On the peer's own ping timer, a connected peer's last word never gets as
    // old as the ten seconds under which the device list shows it green.
    void aConnectedPeerStaysGreen()
    {
        WebSocketPeer &peer = startPeer(5);
        auto stand = registeredStand(QStringLiteral("pk-K3"), 7);
        QVERIFY(stand);
        QSignalSpy devices(&peer, &WebSocketPeer::heartbitDevice);
        qint64 last = QDateTime::currentSecsSinceEpoch();
        qint64 oldest = 0;
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < 12000) {
            QTest::qWait(250); // samples the device list as a screen shows it
            for (const QList<QVariant> &signal : std::as_const(devices))
                last = qMax(last, signal.first().value<LocalDevice>().lastHeartbeat);
            oldest = qMax(oldest, QDateTime::currentSecsSinceEpoch() - last);
        }
        QVERIFY2(oldest < 10, qPrintable(QString::number(oldest)));
        QVERIFY(devices.size() >= 2);
        QVERIFY(!stand->closed());
    }

    // A peer whose end went silent without its connection ending (no pong, no
    // close answered) is dropped at the ping tick after it left
    // PingsBeforeDrop pings unanswered.
    void aSilentPeerIsDroppedByThePings()
    {
        WebSocketPeer &peer = startPeer(5);
        // The pings are driven by hand: the peer's own ticks never come.
        peer.setPingInterval(std::numeric_limits<int>::max());
        QObject ends;
        const auto silent = openLink(ends, QStringLiteral("pk-Z9"), false, false);
        QVERIFY(waitUntil([&] { return silent() && peer.peerIds() == QStringList{QStringLiteral("pk-Z9")}; }));
        for (int round = 0; round < WebSocketPeer::PingsBeforeDrop; ++round) {
            QMetaObject::invokeMethod(&peer, "pingAllPeers");
            QTest::qWait(100); // paces the ticks; the silent end answers none of them
        }
        QVERIFY(silent());
        QMetaObject::invokeMethod(&peer, "pingAllPeers");
        QVERIFY(peer.peerIds().isEmpty());
        QVERIFY(waitUntil([&] { return !silent(); }));
    }
};

KV_TEST_GUILESS_MAIN(TestWebSocketPeer)
#include "tst_websocketpeer.moc"
