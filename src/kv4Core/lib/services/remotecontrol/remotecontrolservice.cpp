#include "remotecontrolservice.h"

#include "appcore/appenv.h"
#include "services/kvapi/asynchttprequest.h"
#include "services/remotecontrol/remoteinput.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"
#include "shared/samesecret.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QHash>
#include <QHostInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QUdpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QtEndian>

namespace {

constexpr int RoomTimeoutMs = 15000;
constexpr qint64 MaxRoomReply = 64 * 1024;
constexpr int JpegQuality = 70;
constexpr int MaxEventBytes = 4096;
const QByteArray Magic = QByteArrayLiteral("KVRC");

bool validRoom(const QString &room)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return re.match(room).hasMatch();
}

QImage grab(QWindow *window)
{
    if (auto *quick = qobject_cast<QQuickWindow *>(window))
        return quick->grabWindow();
    if (QScreen *screen = window->screen())
        return screen->grabWindow(window->winId()).toImage();
    return {};
}

QByteArray encoded(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", JpegQuality)) {
        bytes.clear();
        buffer.seek(0);
        image.save(&buffer, "PNG");
    }
    return bytes;
}

void appendBigEndian32(QByteArray *out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out->append(bytes, 4);
}

void appendBigEndian16(QByteArray *out, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out->append(bytes, 2);
}

} // namespace

RemoteControlService::RemoteControlService(AppEnv *env, QObject *parent)
    : IService(parent), m_env(env), m_input(std::make_unique<RemoteInput>())
{
    m_frameTimer.setInterval(DefaultFrameIntervalMs);
    connect(&m_frameTimer, &QTimer::timeout, this, &RemoteControlService::sendFrame);
}

RemoteControlService::~RemoteControlService()
{
    ++m_session;
    m_frameTimer.stop();
    // Closing the sockets here reports nothing back to a service half gone.
    for (QObject *socket : {static_cast<QObject *>(m_webSocket), static_cast<QObject *>(m_udp)}) {
        if (socket) {
            socket->disconnect(this);
            delete socket;
        }
    }
}

void RemoteControlService::setWindow(QWindow *window)
{
    m_window = window;
}

void RemoteControlService::setFrameInterval(int ms)
{
    m_frameTimer.setInterval(qMax(10, ms));
}

QString RemoteControlService::refusal(const RemoteControlConfig &config)
{
    if (!config.enabled)
        return QStringLiteral("disabled");
    // The built-in token is the same in every terminal: it opens nothing.
    if (config.token.isEmpty() || config.token == RemoteControlConfig().token)
        return QStringLiteral("default-token");
    const QUrl host(config.host);
    if (!host.isValid() || host.host().isEmpty()
        || (host.scheme() != QLatin1String("http") && host.scheme() != QLatin1String("https")))
        return QStringLiteral("bad-host");
    if (config.type_connection != QLatin1String("udp") && config.type_connection != QLatin1String("websocket"))
        return QStringLiteral("bad-transport");
    if (config.type_connection == QLatin1String("udp") && (config.udp_port <= 0 || config.udp_port > 65535))
        return QStringLiteral("bad-transport");
    return {};
}

void RemoteControlService::run()
{
    if (m_state != State::Off) {
        KV_LOG(LogDebug, "RemoteControlService::run", "[REMOTE] op=run status=skipped reason=running");
        return;
    }
    m_config = m_env->remoteControlConfig.get();
    const QString refused = refusal(m_config);
    if (!refused.isEmpty()) {
        KV_LOG(LogWarning, "RemoteControlService::run", "[REMOTE] op=run status=refused reason=" << refused);
        Q_EMIT finished(refused);
        return;
    }
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || !window()) {
        KV_LOG(LogWarning, "RemoteControlService::run", "[REMOTE] op=run status=refused reason=no-window");
        Q_EMIT finished(QStringLiteral("no-window"));
        return;
    }
    if (QUrl(m_config.host).scheme() == QLatin1String("http"))
        KV_LOG(LogWarning, "RemoteControlService::run",
               "[REMOTE] op=run status=warning msg=plain http: the token, the screen and the input travel unencrypted host="
                   << QUrl(m_config.host).toString(QUrl::RemoveUserInfo));
    KV_LOG(LogInfo, "RemoteControlService::run",
           "[REMOTE] op=run host=" << QUrl(m_config.host).toString(QUrl::RemoveUserInfo) << " transport=" << m_config.type_connection);
    m_state = State::Requesting;
    requestRoom(m_config);
}

void RemoteControlService::stop()
{
    if (m_state == State::Off)
        return;
    end(QStringLiteral("stopped"));
}

QWindow *RemoteControlService::window() const
{
    if (m_window)
        return static_cast<QWindow *>(m_window.data());
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    if (QWindow *focused = QGuiApplication::focusWindow())
        return focused;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *candidate : windows) {
        if (candidate->isVisible())
            return candidate;
    }
    return nullptr;
}

void RemoteControlService::requestRoom(const RemoteControlConfig &config)
{
    QUrl url(config.host);
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0) + QStringLiteral("/v1/rooms"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + config.token.toUtf8());
    request.setAttribute(AsyncHttpRequest::MaxReplyBytesAttribute, MaxRoomReply);
    const QWindow *shown = window();
    const QJsonObject body{{QStringLiteral("terminal"), m_env->uuid.get()},
                           {QStringLiteral("transport"), config.type_connection},
                           {QStringLiteral("width"), shown ? shown->width() : 0},
                           {QStringLiteral("height"), shown ? shown->height() : 0}};
    const quint64 session = ++m_session;
    const QFuture<QNetworkReply *> posted =
        AsyncHttpRequest::post(request, QJsonDocument(body).toJson(QJsonDocument::Compact), false, RoomTimeoutMs);
    FutureRelay::on(this, posted, [this, session](QFuture<QNetworkReply *> room) {
        return room.then([this, session](QNetworkReply *reply) { onRoom(reply, session); }).onFailed([this, session] {
            if (session != m_session)
                return;
            KV_LOG(LogWarning, "RemoteControlService::requestRoom", "[REMOTE] op=room status=error msg=no reply");
            end(QStringLiteral("room-failed"));
        });
    });
}

void RemoteControlService::onRoom(QNetworkReply *reply, quint64 session)
{
    reply->deleteLater();
    if (session != m_session)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject room = QJsonDocument::fromJson(reply->readAll()).object();
    m_room = room.value(QLatin1String("room")).toString();
    m_key = room.value(QLatin1String("key")).toString().toUtf8();
    const bool udp = m_config.type_connection == QLatin1String("udp");
    if (reply->error() != QNetworkReply::NoError || status != 200 || !validRoom(m_room) || (udp && m_key.isEmpty())) {
        KV_LOG(LogWarning, "RemoteControlService::onRoom",
               "[REMOTE] op=room status=error http=" << status << " msg=" << reply->errorString());
        end(QStringLiteral("room-failed"));
        return;
    }
    KV_LOG(LogInfo, "RemoteControlService::onRoom", "[REMOTE] op=room status=ok");
    if (udp)
        openUdp();
    else
        openWebSocket();
}

void RemoteControlService::openWebSocket()
{
    QUrl url(m_config.host);
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0) + QStringLiteral("/v1/rooms/")
                + m_room + QStringLiteral("/stream"));
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + m_config.token.toUtf8());
    m_webSocket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_webSocket->setMaxAllowedIncomingMessageSize(MaxEventBytes);
    m_webSocket->setMaxAllowedIncomingFrameSize(MaxEventBytes);
    connect(m_webSocket, &QWebSocket::connected, this, &RemoteControlService::startStreaming);
    connect(m_webSocket, &QWebSocket::disconnected, this, [this] {
        KV_LOG(LogWarning, "RemoteControlService::openWebSocket", "[REMOTE] op=stream status=closed");
        end(QStringLiteral("connection-lost"));
    });
    connect(m_webSocket, &QWebSocket::textMessageReceived, this,
            [this](const QString &message) { onInput(message.toUtf8(), false); });
    m_webSocket->open(request);
}

void RemoteControlService::openUdp()
{
    const QString host = QUrl(m_config.host).host();
    const quint64 session = m_session;
    QHostInfo::lookupHost(host, this, [this, session](const QHostInfo &info) {
        if (session != m_session)
            return;
        if (info.addresses().isEmpty()) {
            KV_LOG(LogWarning, "RemoteControlService::openUdp", "[REMOTE] op=stream status=error msg=" << info.errorString());
            end(QStringLiteral("connection-lost"));
            return;
        }
        m_udp = new QUdpSocket(this);
        connect(m_udp, &QUdpSocket::readyRead, this, &RemoteControlService::onUdpReadyRead);
        connect(m_udp, &QUdpSocket::connected, this, &RemoteControlService::startStreaming);
        // A connected socket: datagrams from anywhere but the server are not received.
        m_udp->connectToHost(info.addresses().constFirst(), quint16(m_config.udp_port));
        if (m_udp->state() == QAbstractSocket::ConnectedState && m_state != State::Streaming)
            startStreaming();
    });
}

void RemoteControlService::startStreaming()
{
    if (m_state == State::Streaming)
        return;
    m_state = State::Streaming;
    m_lastFrameHash = 0;
    m_frameNumber = 0;
    KV_LOG(LogInfo, "RemoteControlService::startStreaming",
           "[REMOTE] op=stream status=started transport=" << m_config.type_connection);
    Q_EMIT streaming();
    sendFrame();
    m_frameTimer.start();
}

void RemoteControlService::sendFrame()
{
    QWindow *shown = window();
    if (m_state != State::Streaming || !shown)
        return;
    const QImage frame = grab(shown);
    if (frame.isNull())
        return;
    // An unchanged window is not sent again.
    const size_t hash = qHashBits(frame.constBits(), size_t(frame.sizeInBytes()), size_t(frame.width())) | 1u;
    if (hash == m_lastFrameHash)
        return;
    m_lastFrameHash = hash;
    const QByteArray jpeg = encoded(frame);
    ++m_frameNumber;
    if (m_webSocket)
        m_webSocket->sendBinaryMessage(jpeg);
    else if (m_udp)
        sendUdpFrame(jpeg);
}

void RemoteControlService::sendUdpFrame(const QByteArray &jpeg)
{
    const QByteArray room = m_room.toLatin1();
    const auto pieces = quint16((jpeg.size() + MaxUdpPayload - 1) / MaxUdpPayload);
    for (quint16 index = 0; index < pieces; ++index) {
        QByteArray datagram = Magic;
        datagram.append(char(1));
        datagram.append(char(room.size()));
        datagram.append(room);
        appendBigEndian32(&datagram, m_frameNumber);
        appendBigEndian16(&datagram, index);
        appendBigEndian16(&datagram, pieces);
        datagram.append(jpeg.mid(qsizetype(index) * MaxUdpPayload, MaxUdpPayload));
        m_udp->write(datagram);
    }
}

void RemoteControlService::onUdpReadyRead()
{
    while (m_udp && m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp->receiveDatagram(MaxEventBytes);
        onInput(datagram.data(), true);
    }
}

void RemoteControlService::onInput(const QByteArray &json, bool needsKey)
{
    if (m_state != State::Streaming)
        return;
    QJsonParseError parsed;
    const QJsonObject event = QJsonDocument::fromJson(json, &parsed).object();
    if (parsed.error != QJsonParseError::NoError || event.isEmpty()) {
        KV_LOG(LogWarning, "RemoteControlService::onInput", "[REMOTE] op=input status=refused reason=not json");
        return;
    }
    if (needsKey && !sameSecret(event.value(QLatin1String("key")).toString().toUtf8(), m_key)) {
        KV_LOG(LogWarning, "RemoteControlService::onInput", "[REMOTE] op=input status=refused reason=bad key");
        return;
    }
    QString error;
    if (!m_input->deliver(window(), event, &error))
        KV_LOG(LogWarning, "RemoteControlService::onInput",
               "[REMOTE] op=input status=refused type=" << event.value(QLatin1String("type")).toString()
                                                          << " reason=" << error);
}

void RemoteControlService::end(const QString &reason)
{
    ++m_session;
    m_frameTimer.stop();
    m_state = State::Off;
    m_room.clear();
    m_key.clear();
    m_lastFrameHash = 0;
    if (QWebSocket *socket = std::exchange(m_webSocket, nullptr)) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (QUdpSocket *socket = std::exchange(m_udp, nullptr)) {
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
    KV_LOG(LogInfo, "RemoteControlService::end", "[REMOTE] op=stop reason=" << reason);
    Q_EMIT finished(reason);
}
