/*
 * Opens and reopens one socket and routes what passes through it. Inserted journal rows enter the
 * outbox, leave it as a batch through debouncePublish and sendRows, and are marked synced or put
 * back in isSynced when the answer arrives. An initDB answer starts the backlog, and batches that
 * fall due while it runs are held for it rather than sent. Incoming text goes to the message
 * handler, whose replies come back out through sendJson. Connection state is driven by three
 * timers and the m_stopped flag, which keeps a deliberate close from being treated as a lost
 * connection.
 */
#include "websocketclient.h"

#include "appcore/appenv.h"
#include "services/syncdb/shared/incomingchanges.h"
#include "services/syncdb/websocket/websocketmessagekeys.h"
#include "shared/kktlogsarchive/gzip.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"

#include <QJsonDocument>
#include <QUrl>
#include <QWebSocket>

namespace {

constexpr int HeartbeatMs = 5000;
constexpr int ReconnectMs = 5000;
constexpr int ConnectTimeoutMs = 10000;

} // namespace

WebSocketClient::WebSocketClient(AppEnv *env, LogicService *logic, QObject *parent)
    : ILocalSyncDbService(env, parent),
      m_ioHandler(env, logic),
      m_messageBuilder(env),
      m_backlog(&env->syncModel),
      m_socket(new QWebSocket(QString(), QWebSocketProtocol::Version13, this))
{
    // The limit is 64 * 1024 * 1024 = 67108864 bytes, the same constant the handler checks texts
    // against and onBinaryMessageReceived uses for unpacked data.
    m_socket->setMaxAllowedIncomingMessageSize(WebSocketIOHandler::MaxMessageBytes);
    connect(&m_outbox, &SyncOutbox::due, this, &WebSocketClient::debouncePublish);
    // The rows journalled while the backlog ran and not carried by it go on as new ones.
    connect(&m_backlog, &UnsentBacklog::finished, this, [this](const QList<Sync> &notCarried) {
        // Without this check a backlog that carried everything would end with a request holding no
        // rows.
        if (!notCarried.isEmpty())
            sendRows(notCarried);
    });
    connect(&env->syncModel, &SyncModel::inserted, this, &WebSocketClient::publish);

    connect(&m_ioHandler, &WebSocketIOHandler::firstSyncFinished, this, &WebSocketClient::firstSyncFinished);
    connect(&m_ioHandler, &WebSocketIOHandler::syncFinished, this, &WebSocketClient::syncFinished);
    connect(&m_ioHandler, &WebSocketIOHandler::tableSynced, this, &WebSocketClient::tableSynced);
    connect(&m_ioHandler, &WebSocketIOHandler::tableSyncing, this, &WebSocketClient::tableSyncing);
    connect(&m_ioHandler, &WebSocketIOHandler::needBackSync, this, &WebSocketClient::needBackSync);
    m_ioHandler.incoming().announceThrough(this);
    connect(&m_ioHandler, &WebSocketIOHandler::runFlow, this, &WebSocketClient::runFlow);
    connect(&m_ioHandler, &WebSocketIOHandler::flowResult, this, &WebSocketClient::flowResult);

    connect(m_socket, &QWebSocket::textMessageReceived, &m_ioHandler, &WebSocketIOHandler::handleIncoming);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &WebSocketClient::onBinaryMessageReceived);
    connect(&m_ioHandler, &WebSocketIOHandler::sendJson, this, &WebSocketClient::sendJson);
    connect(&m_ioHandler, &WebSocketIOHandler::responseReceived, this, &WebSocketClient::isSynced);

    connect(m_socket, &QWebSocket::connected, this, &WebSocketClient::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &WebSocketClient::onDisconnected);
    // Qt 6.4 names the signal `error`; later versions call it errorOccurred.
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            &WebSocketClient::onSocketError);

    m_heartbeatTimer.setInterval(HeartbeatMs);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &WebSocketClient::heartbeatTimeout);
    // Not single-shot: it fires again every ReconnectMs until onConnected or stop ends it, so a
    // failed attempt needs no rearming.
    connect(&m_reconnectTimer, &QTimer::timeout, this, &WebSocketClient::tryConnect);
    // The handler attached its own slot to this signal in its constructor, so the answer's tables
    // are written before the backlog starts.
    connect(&m_ioHandler, &WebSocketIOHandler::initDbResponse, this, &WebSocketClient::syncNotSyncking);
    // Armed by run alone, so it reports at most one timeout per run; attempts made by the
    // reconnect timer do not arm it.
    m_connectTimeoutTimer.setSingleShot(true);
    m_connectTimeoutTimer.setInterval(ConnectTimeoutMs);
    connect(&m_connectTimeoutTimer, &QTimer::timeout, this, &WebSocketClient::onConnectionTimeout);
}

WebSocketClient::~WebSocketClient()
{
    stop();
    // Gone before the handler it feeds; a last notice finds the client stopped.
    delete m_socket;
}

bool WebSocketClient::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void WebSocketClient::run()
{
    // Cleared before the early return. If the socket is still closing after a stop, tryConnect
    // gives up, but onDisconnected then sees m_stopped false and schedules the attempt 5000 ms
    // later.
    m_stopped = false;
    if (isConnected())
        return;
    m_connectTimeoutTimer.start();
    tryConnect();
}

void WebSocketClient::stop()
{
    // Set before the socket closes: the resulting disconnected signal would otherwise start the
    // reconnect timer again.
    m_stopped = true;
    m_reconnectTimer.stop();
    m_heartbeatTimer.stop();
    m_outbox.disarm();
    m_backlog.stop();
    m_connectTimeoutTimer.stop();
    m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void WebSocketClient::tryConnect()
{
    KV_LOG(LogDebug, "WebSocketClient::tryConnect", "[SYNCDB] op=tryConnect status=start");
    const QAbstractSocket::SocketState state = m_socket->state();
    // A socket that is busy or still closing is left alone; the reconnect timer, if running, asks
    // again.
    if (state == QAbstractSocket::ConnectingState || state == QAbstractSocket::ConnectedState ||
        state == QAbstractSocket::ClosingState)
        return;
    // Read afresh at each attempt, so a changed host or port is used from the next one on.
    const WaiterConfig config = env->waiterConfig.get();
    if (config.host_ip.isEmpty())
        return;
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(config.host_ip, QUrl::DecodedMode);
    url.setPort(config.port);
    m_socket->open(url);
}

void WebSocketClient::onConnected()
{
    m_heartbeatTimer.start();
    m_reconnectTimer.stop();
    m_connectTimeoutTimer.stop();
    KV_LOG(LogDebug, "WebSocketClient::onConnected", "[SYNCDB] op=connect status=ok");
    // Sent before connectedChanged, so anything a directly connected listener sends in response
    // follows the handshake.
    sendJson(m_messageBuilder.clientHandshake());
    emit connectedChanged();
}

void WebSocketClient::onDisconnected()
{
    if (m_stopped)
        return;
    m_heartbeatTimer.stop();
    // The backlog does not resume by itself after reconnecting; the next initDB answer starts it
    // again.
    m_backlog.stop();
    m_reconnectTimer.stop();
    m_reconnectTimer.start(ReconnectMs);
    KV_LOG(LogDebug, "WebSocketClient::onDisconnected", "[SYNCDB] op=disconnect status=ok");
    emit connectedChanged();
}

void WebSocketClient::onSocketError(QAbstractSocket::SocketError error)
{
    KV_LOG(LogCritical, "WebSocketClient::{ctor}::<lambda_1>::operator ()",
           "[SYNCDB] op=connect status=error socket-error=" << error << " msg=" << m_socket->errorString());
    emit connectionError(m_socket->errorString(), QString());
}

void WebSocketClient::onConnectionTimeout()
{
    if (isConnected())
        return;
    KV_LOG(LogCritical, "WebSocketClient::onConnectionTimeout", "[SYNCDB] op=connect status=error reason=timeout");
    // Aborting drops the attempt without a closing handshake; left connecting, the socket would
    // make every later tryConnect return early.
    m_socket->abort();
    const WaiterConfig config = env->waiterConfig.get();
    emit connectionError(tr("Превышено время ожидание подключения к:"),
                         QStringLiteral("%1:%2").arg(config.host_ip).arg(config.port));
}

void WebSocketClient::heartbeatTimeout()
{
    if (isConnected())
        sendJson(m_messageBuilder.heartbeatRequest());
}

void WebSocketClient::sendJson(const QJsonObject &obj, const QString &to)
{
    Q_UNUSED(to);
    // Dropped silently, with nothing queued for later. Callers that must know, such as sendRows,
    // check the connection themselves.
    if (!isConnected())
        return;
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
    m_socket->flush();
}

void WebSocketClient::requestInitDb()
{
    const QJsonObject request = m_messageBuilder.initDbRequest();
    // Noted before sending, because the handler refuses an initDB answer whose id it does not
    // hold. It keeps 8 ids, so a ninth unanswered request pushes out the first.
    m_ioHandler.noteInitDbRequest(request.value(PeerMessageKey::RequestId).toString());
    sendJson(request);
}

QString WebSocketClient::requestRunFlow(const QString &flowName, const QJsonObject &args)
{
    const QJsonObject request = m_messageBuilder.runFlowRequest(flowName, args);
    sendJson(request);
    // The id comes back even when sendJson dropped the request for lack of a connection, in which
    // case no flowResult will follow.
    return request.value(PeerMessageKey::RequestId).toString();
}

void WebSocketClient::publish(QList<Sync> syncs)
{
    m_outbox.add(syncs);
}

void WebSocketClient::debouncePublish()
{
    const QList<Sync> rows = m_outbox.take();
    // Held rows are not lost: those the backlog did not carry come back through its finished
    // signal and are sent then.
    if (m_backlog.running()) {
        m_backlog.hold(rows);
        return;
    }
    // Rows the backlog carried already are not sent again.
    const QList<Sync> left = m_backlog.notCarried(rows);
    // If 5 rows were taken and the backlog carried 2, the other 3 are sent; if it carried all 5,
    // the batch ends here.
    if (left.isEmpty() && !rows.isEmpty())
        return;
    sendRows(left);
}

QString WebSocketClient::sendRows(const QList<Sync> &rows)
{
    // Built through the handler so that the request id is remembered and the set is recognised if
    // it is ever sent back here.
    const QJsonObject request = m_ioHandler.ownChangeSet(WebSocketMessageBuilder::changeSet(rows));
    const QString requestId = request.value(PeerMessageKey::RequestId).toString();
    // Tracked before sending, so the answer finds its rows by request id.
    m_outbox.track(requestId, rows);
    sendJson(request);
    // An empty id means the request was not sent. The rows remain unsynced in the journal, where a
    // later backlog finds them.
    return isConnected() ? requestId : QString();
}

void WebSocketClient::isSynced(QString requestId, bool ok)
{
    // An id the outbox is not tracking ends here, so a stray answer marks nothing as synced.
    const std::optional<QList<Sync>> rows = m_outbox.confirm(requestId);
    if (!rows)
        return;
    // Only a positive answer marks rows synced. The backlog is then told of either outcome, and
    // must be asked before `ok` is tested: the other way round, short-circuiting would hide every
    // success from it and it would not move on.
    if (ok)
        env->syncModel.synced(SyncOutbox::uuidsOf(*rows));
    // A batch of the backlog goes on with the next one, or is sent again by it.
    if (m_backlog.confirm(requestId, ok) || ok)
        return;
    // Not stored there: they stay unsent and go with the next batch.
    m_outbox.add(*rows);
}

void WebSocketClient::clearPendingSyncRequests()
{
    // An answer that arrives after this finds no rows, so they are neither marked synced nor put
    // back in the outbox.
    m_outbox.forgetUnconfirmed();
}

void WebSocketClient::syncNotSyncking()
{
    // The rows are read on the pool: they come over to this thread before the step is attached.
    if (m_stopped)
        return;
    // The sets sent before the initDB answer may have gone with an earlier
    // connection: their rows go again with the backlog.
    m_backlog.start([this](const QList<Sync> &rows) { return sendRows(rows); });
}

void WebSocketClient::onBinaryMessageReceived(QByteArray data)
{
    bool tooLarge = false;
    // The limit applies to the unpacked size, since a small compressed message can expand far
    // beyond what the socket's own limit covers.
    const QByteArray text = gzipDecompress(data, WebSocketIOHandler::MaxMessageBytes, &tooLarge);
    if (tooLarge)
        KV_LOG(LogWarning, "WebSocketClient::onBinaryMessageReceived",
               "[SYNCDB] op=message status=skip reason=too-large compressed=" << data.size());
    // Empty output is not passed on, as the handler would only refuse it as not being a JSON
    // object.
    if (!text.isEmpty())
        m_ioHandler.handleIncoming(QString::fromUtf8(text));
}
