/*
 * Drives the remote-control service with a real Qt Quick window on one side and an imitation of
 * the support's server on the other. The service asks for a room over HTTP, then sends images of
 * the window over WebSocket or UDP and takes input events back on the same channel. A Session ties
 * the pieces together: its constructor points the configuration at the server's ports, and
 * stream() runs the service until frames flow. Tests then read what the server collected, what the
 * window's properties show and what was logged. Everything shares one event loop, so results from
 * the network are waited for, while refusals made before any request can be checked at once.
 */
#include "appcore/appenv.h"
#include "httprequest.h"
#include "logcapture.h"
#include "services/remotecontrol/remotecontrolservice.h"
#include "testcaseregistry.h"
#include "waituntil.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

namespace {

const QString OwnToken = QStringLiteral("own-token-7f3a9c");

// Content-Length is worked out from the body, so a reply made here is complete. The case of a
// truncated reply has to be written out by hand in roomFailures_data().
QByteArray httpReply(int status, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\nConnection: close\r\n\r\n" + body;
}

// The support's server as the terminal meets it, on 127.0.0.1: HTTP for the
// room and the WebSocket stream on one port, UDP on another. It answers the
// room request as told and keeps what arrives.
class SupportServer : public QObject
{
public:
    // One whole image put together from its datagrams, with the room id that its last piece
    // carried.
    struct UdpFrame
    {
        QString room;
        QByteArray image;
    };

    SupportServer() : m_webSockets(QStringLiteral("support"), QWebSocketServer::NonSecureMode)
    {
        // Port 0 lets the system choose a free port, so host() and udpPort() give usable values
        // only after these two calls.
        m_http.listen(QHostAddress::LocalHost, 0);
        m_udp.bind(QHostAddress::LocalHost, 0);
        connect(&m_http, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, hence the loop
            // until nullptr.
            while (QTcpSocket *socket = m_http.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
        // This server never listens by itself. It receives its sockets from serve() through
        // handleConnection() and reports them here once the handshake is done.
        connect(&m_webSockets, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *socket = m_webSockets.nextPendingConnection()) {
                socket->setParent(this);
                m_streams << socket;
                // Only binary messages are kept, since frames travel as binary; text messages are
                // used in the other direction, for input.
                connect(socket, &QWebSocket::binaryMessageReceived, this,
                        [this](const QByteArray &frame) { m_wsFrames << frame; });
            }
        });
        connect(&m_udp, &QUdpSocket::readyRead, this, [this] { readUdp(); });
    }

    QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_http.serverPort()); }
    int udpPort() const { return m_udp.localPort(); }
    void setRoomReply(const QByteArray &reply) { m_roomReply = reply; }

    QList<HttpRequest> rooms;
    QList<QWebSocket *> m_streams;
    QList<QByteArray> m_wsFrames;
    QList<UdpFrame> udpFrames;
    // Where the terminal's datagrams come from.
    QHostAddress terminalAddress;
    quint16 terminalPort = 0;
    QUdpSocket m_udp;

private:
    // Decides from the request head whether a connection is a room request or a WebSocket upgrade,
    // which is what lets both share one port.
    void serve(QTcpSocket *socket)
    {
        // peek() leaves the bytes in the socket. The WebSocket server must read the handshake
        // itself, so nothing may be consumed before the kind of request is known, and an
        // incomplete head simply waits for the next readyRead.
        const QByteArray head = socket->peek(socket->bytesAvailable());
        if (!head.contains("\r\n\r\n"))
            return;
        if (head.toLower().contains("upgrade: websocket")) {
            // From here on the socket belongs to the WebSocket server. Left connected, this
            // handler would go on looking at stream data as though it were HTTP.
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            m_webSockets.handleConnection(socket);
            return;
        }
        m_reader.feed(socket->readAll());
        while (const std::optional<HttpRequest> request = m_reader.next()) {
            rooms << *request;
            socket->write(m_roomReply);
            // disconnectFromHost() lets the pending bytes go out before it closes, so the reply
            // just written is not lost.
            socket->disconnectFromHost();
        }
    }

    // Gathers the pieces of each frame and keeps whole frames.
    void readUdp()
    {
        // All waiting datagrams are taken in one go, because QUdpSocket does not signal readyRead
        // again while an earlier one is still unread.
        while (m_udp.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_udp.receiveDatagram();
            // UDP has no connection to answer on, so the sender's address and port are remembered
            // as the target for input. They are unset until the first datagram has arrived.
            terminalAddress = datagram.senderAddress();
            terminalPort = quint16(datagram.senderPort());
            const QByteArray data = datagram.data();
            // A datagram starts with "KVRC", a byte that must be 1 and the length of the room id;
            // other datagrams are skipped and do not end the loop.
            if (!data.startsWith("KVRC") || data.size() < 6 || data.at(4) != 1)
                continue;
            const int roomLength = quint8(data.at(5));
            const QString room = QString::fromLatin1(data.mid(6, roomLength));
            // After the room id come eight bytes of big-endian numbers: frame (4), index (2) and
            // count (2). With "room-1", six characters long, they start at offset 12 and the image
            // piece at offset 20.
            const char *numbers = data.constData() + 6 + roomLength;
            const quint32 frame = qFromBigEndian<quint32>(numbers);
            const quint16 index = qFromBigEndian<quint16>(numbers + 4);
            const quint16 count = qFromBigEndian<quint16>(numbers + 6);
            QByteArray &pieces = m_pieces[frame];
            // Piece 0 starts the frame afresh, so leftovers kept under the same frame number do
            // not end up in front of the new image.
            if (index == 0)
                pieces.clear();
            pieces += data.mid(6 + roomLength + 8);
            // Pieces are joined in the order they arrive, and the one with index count - 1 closes
            // the frame: with a count of 3, that is index 2. take() also removes the map entry, so
            // the reference "pieces" must not be used after it.
            if (index + 1 == count)
                udpFrames << UdpFrame{room, m_pieces.take(frame)};
        }
    }

    QTcpServer m_http;
    QWebSocketServer m_webSockets;
    HttpRequestReader m_reader;
    QMap<quint32, QByteArray> m_pieces;
    // The default answer, used unless setRoomReply() is called. The tests repeat its room id in
    // the expected stream path and UDP frames, and its key in the UDP input, so they have to
    // change together.
    QByteArray m_roomReply = httpReply(200, R"({"room":"room-1","key":"k-5d1e2b8a"})");
};

// Leaves "enabled" at its default, so the tests that stream rely on that default being on. Host
// and port are read from the server, which must already be listening.
RemoteControlConfig configFor(const SupportServer &server, const QString &transport)
{
    RemoteControlConfig config;
    config.host = server.host();
    config.token = OwnToken;
    config.type_connection = transport;
    config.udp_port = server.udpPort();
    return config;
}

// A window with a text field that has the focus and counts clicks anywhere.
class TerminalWindow
{
public:
    TerminalWindow()
    {
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        // The component is made with the view's own engine, the one that the object handed to
        // setContent() has to belong to.
        QQmlComponent component(view.engine());
        // The MouseArea is declared after the text field and so lies above it. It takes the clicks
        // over the whole window, and the field keeps its focus for typed input. The root exposes
        // both results, "typed" and "clicks", which tests read through property().
        component.setData(R"(
            import QtQuick
            Rectangle {
                width: 320; height: 200; color: "white"
                property int clicks: 0
                property alias typed: field.text
                TextInput { id: field; objectName: "field"; width: 300; height: 40; focus: true }
                MouseArea { anchors.fill: parent; onClicked: parent.clicks++ }
            })",
                          QUrl());
        view.setContent(QUrl(), &component, component.create());
        view.show();
        view.requestActivate();
    }
    QVariant property(const char *name) const { return view.rootObject()->property(name); }

    QQuickView view;
};

// Searches every captured record for a piece of text; the tests use it to show that tokens and
// room keys are absent. An empty text would match any record, so callers have to leave that case
// out.
bool anyRecordHolds(const LogCapture &log, const QString &text)
{
    for (const LogCapture::Record &record : log.records()) {
        if (record.message.contains(text))
            return true;
    }
    return false;
}

// A terminal window, its remote-control service and the server it talks to.
struct Session
{
    explicit Session(const QString &transport) : service(&env)
    {
        env.remoteControlConfig.set(configFor(server, transport));
        service.setWindow(&window.view);
        service.setFrameInterval(50);
    }
    // Starts the service once the window is shown and waits until frames go out.
    bool stream()
    {
        // The spy is connected before run(), so a signal sent during that call is counted as well.
        // wait() notices only new signals, which is why size() is looked at first.
        QSignalSpy streaming(&service, &RemoteControlService::streaming);
        if (!QTest::qWaitForWindowExposed(&window.view))
            return false;
        service.run();
        return streaming.size() > 0 || streaming.wait(10000);
    }

    // The order of these members matters. The service receives a pointer to env and to the window,
    // so both are declared before it and destroyed after it; the server comes first and outlives
    // them all. The log capture starts last, but still before run() is called.
    SupportServer server;
    TerminalWindow window;
    AppEnv env;
    RemoteControlService service;
    LogCapture log;
};

} // namespace

class TestRemoteControlService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Remote input is a control channel: without "enabled" or with the
    // built-in token nothing is asked of the server.
    void refusesUnlessEnabledWithAnOwnToken_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("token");
        // An empty host means that the address of the test server stays in place, so a request
        // sent by mistake would reach it and be noticed.
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("reason");
        // Taken from a default-constructed configuration, so the test follows the setting's
        // default and does not repeat its value.
        const QString builtIn = RemoteControlConfig().token;
        QTest::newRow("disabled") << false << OwnToken << QString() << "udp" << "disabled";
        QTest::newRow("built-in token") << true << builtIn << QString() << "udp" << "default-token";
        QTest::newRow("no token") << true << QString() << QString() << "websocket" << "default-token";
        QTest::newRow("not http") << true << OwnToken << "ftp://127.0.0.1:1" << "udp" << "bad-host";
        QTest::newRow("unknown transport") << true << OwnToken << QString() << "tcp" << "bad-transport";
    }
    void refusesUnlessEnabledWithAnOwnToken()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, token);
        QFETCH(QString, host);
        QFETCH(QString, transport);
        QFETCH(QString, reason);
        QVERIFY2(!RemoteControlConfig().token.isEmpty(), "the built-in token lives in the setting's default");
        Session s(transport);
        // The whole configuration is read, altered and set again, which keeps the server address
        // and port that the Session filled in.
        RemoteControlConfig config = s.env.remoteControlConfig.get();
        config.enabled = enabled;
        config.token = token;
        if (!host.isEmpty())
            config.host = host;
        s.env.remoteControlConfig.set(config);
        QSignalSpy finished(&s.service, &RemoteControlService::finished);
        s.service.run();
        // No event loop has run since run(), so a count of 1 shows that the refusal is reported
        // within the call itself.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), reason);
        QCOMPARE(s.service.state(), RemoteControlService::State::Off);
        QTest::qWait(50); // a negative check: no room is asked for later either
        QVERIFY(s.server.rooms.isEmpty());
        QVERIFY(!s.log.matching(QStringLiteral("[REMOTE] op=run status=refused reason=\"%1\"").arg(reason)).isEmpty());
        // Every string contains the empty string, so the row without a token has to be excused
        // from the search.
        QVERIFY(token.isEmpty() || !anyRecordHolds(s.log, token));
    }

    // WebSocket: the room is asked for with the token, frames of the window
    // go out, input events come back and reach the window; plain http warns.
    void websocketStreamsAndTakesInput()
    {
        Session s(QStringLiteral("websocket"));
        QVERIFY(s.stream());

        QCOMPARE(s.server.rooms.size(), 1);
        const HttpRequest room = s.server.rooms.first();
        QCOMPARE(room.method, QByteArray("POST"));
        QCOMPARE(room.path, QStringLiteral("/v1/rooms"));
        QCOMPARE(room.header("Authorization"), "Bearer " + OwnToken.toUtf8());
        // The room is announced in logical units, 320 wide, while the frames checked below are in
        // device pixels: at a pixel ratio of 2 they would measure 640 by 400.
        QCOMPARE(QJsonDocument::fromJson(room.body).object().value(QStringLiteral("width")).toInt(), 320);
        QTRY_COMPARE_WITH_TIMEOUT(s.server.m_streams.size(), 1, 10000);
        // On the server's side, request() gives the handshake request, which shows the room id
        // from the reply in the path and the token sent a second time.
        const QNetworkRequest upgrade = s.server.m_streams.first()->request();
        QCOMPARE(upgrade.url().path(), QStringLiteral("/v1/rooms/room-1/stream"));
        QCOMPARE(upgrade.rawHeader("Authorization"), "Bearer " + OwnToken.toUtf8());
        QVERIFY(waitUntil([&] { return !s.server.m_wsFrames.isEmpty(); }, 10000));
        const QImage frame = QImage::fromData(s.server.m_wsFrames.first());
        QCOMPARE(frame.size(), QSize(320, 200) * s.window.view.devicePixelRatio());

        QWebSocket *stream = s.server.m_streams.first();
        stream->sendTextMessage(QStringLiteral(R"({"type":"text","text":"42"})"));
        // Each event is awaited before the next is sent, so every step has a result of its own:
        // typing gives "42", Backspace leaves "4", and the click then raises the counter from 0 to
        // 1.
        QTRY_COMPARE_WITH_TIMEOUT(s.window.property("typed").toString(), QStringLiteral("42"), 10000);
        stream->sendTextMessage(QStringLiteral(R"({"type":"key","action":"click","key":%1})").arg(int(Qt::Key_Backspace)));
        QTRY_COMPARE_WITH_TIMEOUT(s.window.property("typed").toString(), QStringLiteral("4"), 10000);
        stream->sendTextMessage(QStringLiteral(R"({"type":"mouse","action":"click","x":100,"y":150})"));
        QTRY_COMPARE_WITH_TIMEOUT(s.window.property("clicks").toInt(), 1, 10000);
        // Outside the window and unknown events reach nothing.
        stream->sendTextMessage(QStringLiteral(R"({"type":"mouse","action":"click","x":5000,"y":10})"));
        stream->sendTextMessage(QStringLiteral(R"({"type":"shell","text":"rm"})"));
        stream->sendTextMessage(QStringLiteral("not json"));
        // Three refusals for three events: x = 5000 lies beyond the width of 320, "shell" is an
        // unknown type, and the last is no JSON. Once all three are logged they have been handled,
        // so the unchanged click count below is final.
        QTRY_COMPARE_WITH_TIMEOUT(s.log.matching(QStringLiteral("[REMOTE] op=input status=refused")).size(), 3, 10000);
        QCOMPARE(s.window.property("clicks").toInt(), 1);

        QCOMPARE(s.log.matching(QStringLiteral("[REMOTE] op=run status=warning msg=plain http")).size(), 1);
        QVERIFY(!anyRecordHolds(s.log, OwnToken));

        QSignalSpy finished(&s.service, &RemoteControlService::finished);
        // Made before stop(), because the closing reaches the server's end later, through the
        // event loop. The finished signal is expected within stop() itself and needs no wait.
        QSignalSpy closed(stream, &QWebSocket::disconnected);
        s.service.stop();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), QStringLiteral("stopped"));
        QVERIFY(closed.wait(10000));
    }

    // UDP: frames go to "udp_port" in pieces under the room id; input comes
    // back only with the room's key.
    void udpStreamsAndTakesKeyedInput()
    {
        Session s(QStringLiteral("udp"));
        QVERIFY(s.stream());
        QCOMPARE(s.server.rooms.size(), 1);
        QCOMPARE(s.server.rooms.first().header("Authorization"), "Bearer " + OwnToken.toUtf8());
        // A frame must have arrived before any input is sent, since only a received datagram tells
        // the server where the terminal can be reached.
        QVERIFY(waitUntil([&] { return !s.server.udpFrames.isEmpty(); }, 10000));
        QCOMPARE(s.server.udpFrames.first().room, QStringLiteral("room-1"));
        QCOMPARE(QImage::fromData(s.server.udpFrames.first().image).size(),
                 QSize(320, 200) * s.window.view.devicePixelRatio());

        // The sending socket is a parameter, so the same event can come from the server's port or
        // from a foreign one, with a right or a wrong key.
        const auto sendInput = [&](QUdpSocket &from, const QString &key) {
            const QJsonObject event{{QStringLiteral("type"), QStringLiteral("text")},
                                    {QStringLiteral("text"), QStringLiteral("7")},
                                    {QStringLiteral("key"), key}};
            from.writeDatagram(QJsonDocument(event).toJson(QJsonDocument::Compact), s.server.terminalAddress,
                               s.server.terminalPort);
        };
        sendInput(s.server.m_udp, QStringLiteral("wrong"));
        QTRY_COMPARE_WITH_TIMEOUT(s.log.matching(QStringLiteral("reason=bad key")).size(), 1, 10000);
        // A stranger who knows the key but is not the server is not heard.
        QUdpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress::LocalHost, 0));
        sendInput(stranger, QStringLiteral("k-5d1e2b8a"));
        // Sent after the stranger's event. If both were accepted the field would end up holding
        // "77", so the second comparison after the pause has to find a single "7".
        sendInput(s.server.m_udp, QStringLiteral("k-5d1e2b8a"));
        QTRY_COMPARE_WITH_TIMEOUT(s.window.property("typed").toString(), QStringLiteral("7"), 10000);
        QTest::qWait(100); // a negative check: the stranger's input types nothing
        QCOMPARE(s.window.property("typed").toString(), QStringLiteral("7"));
        QVERIFY(!anyRecordHolds(s.log, QStringLiteral("k-5d1e2b8a")));
        s.service.stop();
        QCOMPARE(s.service.state(), RemoteControlService::State::Off);
    }

    // A room the server refuses or answers wrongly starts nothing.
    void roomFailures_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("unauthorised") << httpReply(401, "{\"error\":\"token\"}");
        QTest::newRow("not json") << httpReply(200, "<html>");
        // The room id becomes part of the stream's path, as in /v1/rooms/room-1/stream, where
        // "../" would lead to a different place.
        QTest::newRow("room id with a path") << httpReply(200, "{\"room\":\"../admin\",\"key\":\"k\"}");
        // UDP input is accepted only with the room's key, so for this transport a room without one
        // counts as a failure.
        QTest::newRow("udp without a key") << httpReply(200, "{\"room\":\"room-2\"}");
        // Promises 40 bytes and delivers 7 before the connection closes, so the body ends in the
        // middle of the JSON.
        QTest::newRow("cut off") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 40\r\nConnection: close\r\n\r\n{\"room\"");
    }
    void roomFailures()
    {
        QFETCH(QByteArray, reply);
        Session s(QStringLiteral("udp"));
        s.server.setRoomReply(reply);
        QSignalSpy finished(&s.service, &RemoteControlService::finished);
        QSignalSpy streaming(&s.service, &RemoteControlService::streaming);
        s.service.run();
        // Unlike the refusals before any request, this outcome depends on the server's reply, so
        // the signal has to be waited for.
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toString(), QStringLiteral("room-failed"));
        QCOMPARE(streaming.size(), 0);
        QCOMPARE(s.service.state(), RemoteControlService::State::Off);
        // The spy shows that the service announced no stream; this shows that no frame arrived at
        // the UDP port either.
        QVERIFY(s.server.udpFrames.isEmpty());
    }
};

// The tests open a window and send it input, so they need the main function with a GUI. The moc
// output is included after it because the Q_OBJECT class is defined in this .cpp.
KV_TEST_MAIN(TestRemoteControlService)
#include "tst_remotecontrolservice_gui.moc"
