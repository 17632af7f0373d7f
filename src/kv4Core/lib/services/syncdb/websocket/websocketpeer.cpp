#include "websocketpeer.h"

#include "appcore/appenv.h"
#include "entities/sync.h"
#include "services/syncdb/shared/pointterminals.h"
#include "services/syncdb/shared/incomingchanges.h"
#include "services/syncdb/websocket/peerproof.h"
#include "services/syncdb/websocket/peerelection.h"
#include "services/syncdb/shared/pointsecret.h"
#include "services/syncdb/websocket/peernetworksettings.h"
#include "services/syncdb/websocket/peerlink.h"
#include "services/syncdb/websocket/peertlsserver.h"
#include "services/syncdb/websocket/websocketbeacon.h"
#include "services/syncdb/websocket/websocketmessagekeys.h"
#include "shared/logmessage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QMetaEnum>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int ListenAttempts = 10;

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject parsed(const QString &message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

QString hostPort(const QString &host, quint16 port)
{
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// A connection as the logs name it: its ports at both ends, the same
// pair read backwards at the other terminal.
QString ends(const QWebSocket *socket)
{
    return QStringLiteral("%1>%2").arg(socket->localPort()).arg(socket->peerPort());
}

void closeSocket(QWebSocket *socket, const QString &reason = {})
{
    socket->close(QWebSocketProtocol::CloseCodeNormal, reason);
    socket->deleteLater();
}

// Whether a new link to a peer replaces the one held to it. A terminal dials
// only a peer it holds no link to, so a new link in the direction of the held
// one means its dialler lost that one: it replaces it. Of two links in
// opposite directions (both terminals dialled at once) the one dialled by the
// terminal whose id sorts first stays, on both sides.
bool newLinkReplaces(bool heldOutgoing, bool newOutgoing, bool keepOutgoing)
{
    return heldOutgoing == newOutgoing || newOutgoing == keepOutgoing;
}
} // namespace

WebSocketPeer::WebSocketPeer(AppEnv *env, LogicService *logic, QObject *parent)
    : ILocalSyncDbService(env, parent),
      logic(logic),
      handler(env, logic),
      messageBuilder(env),
      m_redialler([this](const QString &peerId, const QString &host,
                         quint16 port) { return m_peers.contains(peerId) || isPeerConnectedAt(host, port); },
                  [this](const QString &host, quint16 port) { return hasPendingConnection(host, port); }),
      m_ownSets(&env->syncModel, ownSetsLink()),
      m_masterDuty(
          &env->syncModel, [this](const QString &peer, const QList<Sync> &rows) { return sendCatchUpBatch(rows, peer); },
          [this](const QString &peer, const QList<Sync> &rows) {
              sendJsonTo(handler.ownChangeSet(WebSocketMessageBuilder::changeSet(rows)), peer);
          })
{
    connect(&env->syncModel, &SyncModel::inserted, this, &WebSocketPeer::publish);

    connect(&handler, &WebSocketIOHandler::firstSyncFinished, this, &WebSocketPeer::firstSyncFinished);
    connect(&handler, &WebSocketIOHandler::syncFinished, this, &WebSocketPeer::syncFinished);
    connect(&handler, &WebSocketIOHandler::tableSynced, this, &WebSocketPeer::tableSynced);
    connect(&handler, &WebSocketIOHandler::tableSyncing, this, &WebSocketPeer::tableSyncing);
    connect(&handler, &WebSocketIOHandler::needBackSync, this, &WebSocketPeer::needBackSync);
    handler.incoming().announceThrough(this);
    connect(&handler, &WebSocketIOHandler::runFlow, this, &WebSocketPeer::runFlow);
    connect(&handler, &WebSocketIOHandler::flowResult, this, &WebSocketPeer::flowResult);

    connect(&env->pointTerminalConfig, &PrivateEnvVariable::changed, this, &WebSocketPeer::recalculateMaster);
    connect(&env->terminalConfig, &PrivateEnvVariable::changed, this, &WebSocketPeer::followTerminalConfig);
    connect(&handler, &WebSocketIOHandler::sendJson, this, &WebSocketPeer::sendJsonTo);
    connect(&handler, &WebSocketIOHandler::sendBroadcast, this, &WebSocketPeer::broadcastJson);
    connect(&handler, &WebSocketIOHandler::responseReceived, this, &WebSocketPeer::isSynced);
    handler.setForwardNeedBackSync(false);
    applyMasterRole();

    pingTimer.setInterval(PingIntervalMs);
    connect(&pingTimer, &QTimer::timeout, this, &WebSocketPeer::pingAllPeers);
    connect(&m_redialler, &PeerRedialler::dial, this, &WebSocketPeer::connectToPeer);

    const PeerNetworkSettings settings = PeerNetworkSettings::read();
    m_pointSecret = settings.secret;
    m_listenAddress = settings.listenAddress;
    m_discoveryPort = settings.discoveryPort;
    m_announceAddresses = settings.announceAddresses;
}

WebSocketPeer::~WebSocketPeer() = default;

OwnSetsToMaster::Link WebSocketPeer::ownSetsLink()
{
    OwnSetsToMaster::Link link;
    link.master = [this] { return masterId(); };
    link.isMaster = [this] { return m_iAmMaster; };
    link.linked = [this](const QString &id) { return m_peers.contains(id); };
    link.ownSet = [this](const QList<Sync> &rows) {
        return handler.ownChangeSet(WebSocketMessageBuilder::changeSet(rows));
    };
    link.send = [this](const QJsonObject &message, const QString &to) { sendJsonTo(message, to); };
    link.broadcast = [this](const QList<Sync> &rows) { broadcastOwnRows(rows); };
    return link;
}

bool WebSocketPeer::isConnected() const
{
    return !m_peers.isEmpty() || !m_clients.isEmpty();
}

QString WebSocketPeer::sendRunFlow(const QString &flowName, const QJsonObject &args)
{
    const QString master = masterId();
    if (master.isEmpty())
        return {};
    const QJsonObject request = messageBuilder.runFlowRequest(flowName, args);
    const QString requestId = request.value(PeerMessageKey::RequestId).toString();
    m_askedRuns.insert(requestId, master);
    sendJsonTo(request, master);
    return requestId;
}

void WebSocketPeer::loseAskedRuns(const QString &peerId)
{
    for (auto it = m_askedRuns.begin(); it != m_askedRuns.end();) {
        if (!peerId.isEmpty() && it.value() != peerId) {
            ++it;
            continue;
        }
        const QString requestId = it.key();
        it = m_askedRuns.erase(it);
        Q_EMIT flowRunLost(requestId);
    }
}

void WebSocketPeer::setHandshakeTimeout(int ms)
{
    m_handshakeTimeoutMs = ms;
    // The WebSocket upgrade of a running server is bounded alike: it alone kept the time set at the start.
    if (m_server)
        m_server->setHandshakeTimeout(ms);
    if (m_door)
        m_door->setHandshakeTimeout(ms);
}

void WebSocketPeer::setDiscovery(quint16 port, const QList<QHostAddress> &announceAddresses)
{
    m_discoveryPort = port;
    m_announceAddresses = announceAddresses;
}

void WebSocketPeer::startBeacon()
{
    // Discovery port 0: this terminal announces nothing and is found by nobody.
    if (m_discoveryPort == 0)
        return;
    m_beacon = new WebSocketBeacon(m_discoveryPort, m_port, this);
    m_beacon->setAnnounceAddresses(m_announceAddresses);
    m_beacon->setSigning(m_pointSecret, m_localId);
    connect(m_beacon, &WebSocketBeacon::peerDiscovered, this, &WebSocketPeer::onPeerAnnounced);
    connect(m_beacon, &WebSocketBeacon::announcementRefused, this, &WebSocketPeer::reportRefusal);
    m_beacon->start();
}

void WebSocketPeer::run()
{
    const QString shortName = env->shortAppName.get();
    if (shortName == QLatin1String("wt"))
        return;
    if (!PointSecret::usable(m_pointSecret, "WebSocketPeer::run")) {
        m_secretRefused = true;
        return;
    }
    m_localId = QStringLiteral("%1-%2").arg(shortName, env->uuid.get());
    m_port = quint16(env->waiterConfig.get().port);

    m_server = new QWebSocketServer(QStringLiteral("PeerServer"), QWebSocketServer::NonSecureMode, this);
    // Peers are reached on the local network directly, whatever proxy the process uses.
    m_server->setProxy(QNetworkProxy::NoProxy);
    m_server->setHandshakeTimeout(m_handshakeTimeoutMs);
    connect(m_server, &QWebSocketServer::newConnection, this, &WebSocketPeer::onNewConnection);
    m_door = new PeerTlsServer(m_localId, m_pointSecret, m_handshakeTimeoutMs, this);
    connect(m_door, &PeerTlsServer::proven, this, &WebSocketPeer::onTlsConnection);
    connect(m_door, &PeerTlsServer::refused, this, &WebSocketPeer::reportRefusal);
    for (int attempt = 0; attempt < ListenAttempts; ++attempt) {
        if (listen(m_port)) {
            KV_LOG(LogDebug, "WebSocketPeer::run",
                   "[SYNC][WEBSOCKET] status=listening port=" << m_port << " address=" << m_listenAddress.toString()
                                                              << " tls=" << !m_pointSecret.isEmpty());
            followTerminalConfig();
            startBeacon();
            pingTimer.start();
            return;
        }
        KV_LOG(LogDebug, "WebSocketPeer::run", "[SYNC][WEBSOCKET] op=try port=" << m_port << " status=busy");
        ++m_port;
    }
    KV_LOG(LogCritical, "WebSocketPeer::run", "[SYNC][WEBSOCKET] status=error atemt=" << ListenAttempts);
    m_server->deleteLater();
    m_server = nullptr;
    m_door->deleteLater();
    m_door = nullptr;
}

bool WebSocketPeer::listen(quint16 port)
{
    if (!m_door->listen(m_listenAddress, port))
        return false;
    m_port = m_door->serverPort();
    return true;
}

void WebSocketPeer::onTlsConnection(QTcpSocket *socket, const QString &dialler)
{
    const QString key = hostPort(socket->peerAddress().toString(), socket->peerPort());
    m_provenDiallers.insert(key, {dialler, socket});
    // Forgotten with the connection, should its WebSocket upgrade fail.
    connect(socket, &QObject::destroyed, this, [this, key] { m_provenDiallers.remove(key); });
    m_server->handleConnection(socket);
}

// The listener names itself in its identity hint. A link to a peer this
// terminal holds is not made again, whatever address it was dialled at: the
// held one stays.
void WebSocketPeer::keyOutgoing(PeerLink *link, QSslPreSharedKeyAuthenticator *authenticator)
{
    const QString listener = QString::fromUtf8(authenticator->identityHint());
    if (listener.isEmpty() || listener == m_localId || m_peers.contains(listener)) {
        KV_LOG(LogDebug, "WebSocketPeer::keyOutgoing",
               "[SYNC][WEBSOCKET] op=dial status=dropped reason=" << (listener.isEmpty() ? "no-name" : "held-or-self"));
        // Neither dialled again nor reported: the address leads to nobody new.
        if (!listener.isEmpty())
            m_pendingHandshakes.insert(link->socket(), QString());
        return;
    }
    authenticator->setIdentity(m_localId.toUtf8());
    authenticator->setPreSharedKey(PeerProof::key(m_pointSecret, m_localId, listener));
    link->setProvenId(listener);
}

void WebSocketPeer::reportRefusal(const QString &remote, const QString &reason)
{
    // Counted per cause; staff and the signal hear of a cause at most once a
    // second (a peer's problem lasts a minute past its last report).
    if (!m_refusals.count(reason, remote))
        return;
    reportUnheard(remote, reason);
    Q_EMIT peerRefused(remote, reason);
}

void WebSocketPeer::stop()
{
    m_redialler.clear();
    m_ownSets.stop();
    m_masterDuty.stop();
    pingTimer.stop();
    disconnect(&env->syncModel, nullptr, this, nullptr);
    if (m_beacon)
        m_beacon->stop();
    if (!m_server)
        return;
    QList<QWebSocket *> sockets = m_pendingHandshakes.keys();
    sockets << m_clients.values();
    for (const PeerInfo &peer : std::as_const(m_peers))
        sockets << peer.socket;
    // Forgotten before they are closed: a dial that ends now, before its
    // handshake, finds nothing to dial again.
    m_peers.clear();
    m_clients.clear();
    m_clientNames.clear();
    m_pendingHandshakes.clear();
    for (QWebSocket *socket : std::as_const(sockets)) {
        disconnect(socket, nullptr, this, nullptr);
        closeSocket(socket);
    }
    loseAskedRuns(QString());
    m_server->close();
    m_server->deleteLater();
    m_server = nullptr;
    m_provenDiallers.clear();
    m_door->close();
    m_door->deleteLater();
    m_door = nullptr;
}

void WebSocketPeer::requestInitDb(const QString &peerId)
{
    const QJsonObject request = messageBuilder.initDbRequest();
    handler.noteInitDbRequest(request.value(PeerMessageKey::RequestId).toString());
    sendJsonTo(request, peerId);
}

// ---- Connections and handshakes --------------------------------------------

void WebSocketPeer::onNewConnection()
{
    QWebSocket *socket = m_server ? m_server->nextPendingConnection() : nullptr;
    if (!socket)
        return;
    m_pendingHandshakes.insert(socket, socket->peerAddress().toString());
    PeerLink *link = makeLink(socket, false);
    if (m_door) {
        const ProvenDialler proven =
            m_provenDiallers.take(hostPort(socket->peerAddress().toString(), socket->peerPort()));
        link->setProvenId(proven.id);
        // The WebSocket does not own the connection it was made of: it goes with it.
        if (proven.connection)
            proven.connection->setParent(socket);
    }
    connect(socket, &QWebSocket::disconnected, this, &WebSocketPeer::onPeerDisconnected);
}

PeerLink *WebSocketPeer::makeLink(QWebSocket *socket, bool outgoing)
{
    PeerLink::Local local{m_localId, !m_pointSecret.isEmpty(),
                          [this] {
                              QJsonObject handshake = messageBuilder.peerHandshake(m_terminalUserId, m_port);
                              handshake.insert(PeerMessageKey::From, m_localId);
                              return handshake;
                          },
                          WebSocketIOHandler::MaxMessageBytes};
    auto *link = new PeerLink(socket, outgoing, std::move(local), m_handshakeTimeoutMs, this);
    connect(link, &PeerLink::accepted, this, &WebSocketPeer::onLinkAccepted);
    connect(link, &PeerLink::rejected, this, [this](PeerLink *rejected, const QString &reason) {
        // The peer closed this dial for its own to this terminal, which comes: nothing failed.
        if (reason == PeerLink::crossedReason()) {
            letGoPending(rejected->socket(), reason);
            return;
        }
        if (PeerLink::isRefusal(reason))
            reportRefusal(m_pendingHandshakes.value(rejected->socket()), reason);
        // A dial that timed out or ended before its handshake is dialled again, as a dropped link is.
        if (rejected->outgoing())
            scheduleReconnectTo(m_pendingHandshakes.value(rejected->socket()));
        dropPending(rejected->socket(), reason);
    });
    connect(link, &PeerLink::accepted, this,
            [this](PeerLink *accepted) { Q_EMIT peerHeard(peerLabel(accepted->socket()->peerAddress().toString())); });
    connect(link, &PeerLink::message, this,
            [this](PeerLink *from, const QString &text) { onIncomingMessage(from->socket(), text); });
    return link;
}

void WebSocketPeer::onLinkAccepted(PeerLink *link)
{
    QWebSocket *socket = link->socket();
    m_pendingHandshakes.remove(socket);
    // An incoming link is settled: its connection no longer holds one of the door's pending slots.
    if (m_door && !link->outgoing())
        m_door->settle(socket->findChild<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly));
    const QJsonObject handshake = link->handshake();
    if (link->state() == PeerLink::State::Client) {
        registerClient(socket, handshake.value(PeerMessageKey::From).toString(),
                       handshake.value(QStringLiteral("terminal_name")).toString(),
                       handshake.value(QStringLiteral("long_name")).toString());
        return;
    }
    acceptPeerHandshake(link);
}

void WebSocketPeer::acceptPeerHandshake(PeerLink *link)
{
    QWebSocket *socket = link->socket();
    const QJsonObject handshake = link->handshake();
    const bool outgoing = link->outgoing();
    const QString from = handshake.value(PeerMessageKey::From).toString();
    const QString ownPoint = env->terminalConfig.get().point_uuid;
    const QString theirPoint = handshake.value(QStringLiteral("point_uuid")).toString();
    // Another point, or this terminal itself reached through one of its own addresses.
    if ((!ownPoint.isEmpty() && ownPoint != theirPoint) || from == m_localId) {
        closeSocket(socket);
        return;
    }
    const quint16 wsPort = quint16(handshake.value(QStringLiteral("ws_port")).toInt(outgoing ? socket->peerPort() : 0));
    const auto existing = m_peers.constFind(from);
    // Two dials crossed: the peer's reached this terminal while this
    // terminal's own dial to it, the one both ends keep, waits for its answer.
    // That answer comes (the peer keeps the link dialled by the terminal whose
    // id sorts first, whatever else it holds), so the peer's dial is closed
    // unanswered: neither end ever holds the link the other lets go.
    if (existing == m_peers.constEnd() && !outgoing && m_localId < from &&
        ownDialTo(from, socket->peerAddress().toString(), wsPort, true)) {
        KV_LOG(LogDebug, "WebSocketPeer::acceptPeerHandshake",
               "[SYNC][WEBSOCKET] op=refuse_crossed id=" << from << " refused=" << ends(socket));
        closeSocket(socket, PeerLink::crossedReason());
        return;
    }
    if (existing != m_peers.constEnd()) {
        const bool keepOutgoing = m_localId < from;
        if (!newLinkReplaces(existing->outgoing, outgoing, keepOutgoing)) {
            // The peer dialled while the link it should keep is held here: at
            // the same time as this terminal dialled it, or after it lost that
            // link without this side learning of it. The held link is verified.
            KV_LOG(LogDebug, "WebSocketPeer::acceptPeerHandshake",
                   "[SYNC][WEBSOCKET] op=refuse_duplicate id=" << from << " kept_outgoing=" << existing->outgoing
                                                                 << " kept=" << ends(existing->socket)
                                                                 << " refused=" << ends(socket));
            closeSocket(socket);
            probeLink(from);
            return;
        }
        KV_LOG(LogDebug, "WebSocketPeer::acceptPeerHandshake",
               "[SYNC][WEBSOCKET] op=replace_duplicate id=" << from << " keep_outgoing=" << keepOutgoing
                                                              << " replaced=" << ends(existing->socket)
                                                              << " by=" << ends(socket));
        QWebSocket *old = existing->socket;
        disconnect(old, nullptr, this, nullptr);
        m_peers.remove(from);
        closeSocket(old);
    }
    registerPeer(socket, handshake, wsPort, outgoing);
    if (link->owesHandshake())
        link->answerHandshake();
    // This terminal's own dials to the peer still under way could only make a rival link.
    while (PeerLink *rival = ownDialTo(from, socket->peerAddress().toString(), wsPort, false)) {
        rival->disconnect(this);
        letGoPending(rival->socket(), QStringLiteral("linked"));
    }
}

PeerLink *WebSocketPeer::ownDialTo(const QString &id, const QString &host, quint16 wsPort, bool answerAwaited) const
{
    const QString address = hostPort(host, wsPort);
    for (auto it = m_pendingHandshakes.cbegin(); it != m_pendingHandshakes.cend(); ++it) {
        auto *link = qobject_cast<PeerLink *>(it.key()->parent());
        const PeerLink::State state = link ? link->state() : PeerLink::State::Rejected;
        if (!link || !link->outgoing() || (state != PeerLink::State::AwaitingHandshake &&
                                           (answerAwaited || state != PeerLink::State::Opening)))
            continue;
        if (link->provenId() == id || link->dialledFor() == id || (wsPort != 0 && it.value() == address))
            return link;
    }
    return nullptr;
}

void WebSocketPeer::registerPeer(QWebSocket *socket, const QJsonObject &handshake, quint16 wsPort, bool outgoing)
{
    const QString id = handshake.value(PeerMessageKey::From).toString();
    m_redialler.forget(socket->peerAddress().toString(), wsPort, id);

    PeerInfo peer;
    peer.socket = socket;
    peer.terminalUserId = handshake.value(QStringLiteral("terminal_user_id")).toInt(-1);
    peer.wsPort = wsPort;
    peer.outgoing = outgoing;
    peer.host = socket->peerAddress().toString();
    peer.remotePort = socket->peerPort();
    peer.device.name = handshake.value(QStringLiteral("terminal_name")).toString();
    peer.device.uuid = id;
    peer.device.type = handshake.value(QStringLiteral("long_name")).toString();
    peer.device.terminal_user_id = peer.terminalUserId;
    peer.device.real_terminal_user_id =
        handshake.value(QStringLiteral("real_terminal_user_id")).toInt(peer.terminalUserId);
    peer.device.lastHeartbeat = nowSeconds();
    peer.device.online = true;
    peer.link = ++m_linkSerial;
    m_peers.insert(id, peer);
    KV_LOG(LogDebug, "WebSocketPeer::registerPeer",
           "[SYNC][WEBSOCKET] op=registered type=peer id=" << id << " terminalUserId=" << peer.terminalUserId
                                                            << " link=" << peer.link << " outgoing=" << outgoing
                                                            << " ends=" << ends(socket) << " total=" << m_peers.size());

    // A pong is word from the peer: the device list shows it heard just now.
    connect(socket, &QWebSocket::pong, this, [this, id] {
        const auto found = m_peers.find(id);
        if (found == m_peers.end())
            return;
        found->missedPings = 0;
        found->probing = false;
        found->device.lastHeartbeat = nowSeconds();
        Q_EMIT heartbitDevice(found->device);
    });

    Q_EMIT heartbitDevice(peer.device);
    m_ownSets.relinked(id);
    recalculateMaster();
    Q_EMIT connectedChanged();
}

void WebSocketPeer::registerClient(QWebSocket *socket, const QString &id, const QString &terminalName,
                                   const QString &longName)
{
    m_clients.insert(id, socket);
    m_clientNames.insert(id, terminalName);
    KV_LOG(LogDebug, "WebSocketPeer::registerClient",
           "[SYNC][WEBSOCKET] op=registered type=client id=" << id << " total=" << m_clients.size());
    LocalDevice device;
    device.name = terminalName;
    device.uuid = id;
    device.type = longName;
    device.lastHeartbeat = nowSeconds();
    device.online = true;
    Q_EMIT heartbitDevice(device);

    disconnect(socket, &QWebSocket::disconnected, this, nullptr);
    connect(socket, &QWebSocket::disconnected, this, &WebSocketPeer::onClientDisconnected);
}

void WebSocketPeer::onPeerAnnounced(QString host, ushort wsPort, QString id)
{
    if (!id.isEmpty() && m_peers.contains(id))
        return;
    onPeerDiscovered(host, wsPort);
}

void WebSocketPeer::onPeerDiscovered(QString host, ushort wsPort)
{
    if (isPeerConnectedAt(host, wsPort) || hasPendingConnection(host, wsPort))
        return;
    // Announcements from strangers (without a secret anybody's are taken) make
    // this terminal dial no more than a bounded number at once.
    if (dialsPending() >= MaxDialsPending) {
        reportRefusal(hostPort(host, wsPort), QStringLiteral("dials-full"));
        return;
    }
    connectToPeer(host, wsPort);
}

int WebSocketPeer::dialsPending() const
{
    return int(std::count_if(m_pendingHandshakes.keyBegin(), m_pendingHandshakes.keyEnd(), [](const QWebSocket *socket) {
        const auto *link = qobject_cast<const PeerLink *>(socket->parent());
        return link && link->outgoing();
    }));
}

void WebSocketPeer::connectToPeer(const QString &host, quint16 port, const QString &dialledFor)
{
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::Version13);
    socket->setProxy(QNetworkProxy::NoProxy);
    m_pendingHandshakes.insert(socket, hostPort(host, port));
    PeerLink *link = makeLink(socket, true);
    link->setDialledFor(dialledFor);
    const bool tls = !m_pointSecret.isEmpty();
    if (tls) {
        socket->setSslConfiguration(PeerProof::configuration(m_localId));
        connect(socket, &QWebSocket::preSharedKeyAuthenticationRequired, link,
                [this, link](QSslPreSharedKeyAuthenticator *authenticator) { keyOutgoing(link, authenticator); });
    }
    // "error" is the signal's name in Qt 6.4.
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &WebSocketPeer::onOutgoingError);
    connect(socket, &QWebSocket::disconnected, this, &WebSocketPeer::onPeerDisconnected);
    socket->open(QUrl(QStringLiteral("%1://%2").arg(tls ? QLatin1String("wss") : QLatin1String("ws"), hostPort(host, port))));
}

bool WebSocketPeer::isPeerConnectedAt(const QString &host, quint16 port) const
{
    for (const PeerInfo &peer : m_peers) {
        if (peer.host == host && (peer.wsPort == port || peer.remotePort == port))
            return true;
    }
    return false;
}

bool WebSocketPeer::hasPendingConnection(const QString &host, quint16 port) const
{
    const QString key = hostPort(host, port);
    for (const QString &pending : m_pendingHandshakes) {
        if (pending == key)
            return true;
    }
    return false;
}

void WebSocketPeer::reportUnheard(const QString &remote, const QString &reason)
{
    // What a refusal tells staff of the other end.
    static const QHash<QString, PeerSyncHealth::Cause> causes{
        {QStringLiteral("unproven"), PeerSyncHealth::Cause::ProofRefused},
        {QStringLiteral("unanswered"), PeerSyncHealth::Cause::ProofRefused},
        {QStringLiteral("not-the-proven-end"), PeerSyncHealth::Cause::ProofRefused},
        {QStringLiteral("bad-signature"), PeerSyncHealth::Cause::ProofRefused},
        {QStringLiteral("unsigned"), PeerSyncHealth::Cause::NoSecretThere},
        {QStringLiteral("signed-without-secret"), PeerSyncHealth::Cause::NoSecretHere},
        {QStringLiteral("stale"), PeerSyncHealth::Cause::ClockApart}};
    const auto cause = causes.constFind(reason);
    if (cause != causes.constEnd() && !remote.isEmpty())
        Q_EMIT peerUnheard(*cause, peerLabel(remote));
}

// The other end as staff see it: its address, whatever port it spoke from.
QString WebSocketPeer::peerLabel(const QString &remote)
{
    static const QRegularExpression port(QStringLiteral(":\\d+$"));
    QString host = remote;
    if (host.count(QLatin1Char(':')) == 1)
        host.remove(port);
    return host;
}

void WebSocketPeer::dropPending(QWebSocket *socket, const QString &reason)
{
    m_closedPending.count(reason, m_pendingHandshakes.value(socket));
    letGoPending(socket, reason);
}

void WebSocketPeer::letGoPending(QWebSocket *socket, const QString &reason)
{
    KV_LOG(LogDebug, "WebSocketPeer::letGoPending",
           "[SYNC][WEBSOCKET] op=drop_pending reason=" << reason << " ends=" << ends(socket));
    m_pendingHandshakes.remove(socket);
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

void WebSocketPeer::onOutgoingError(QAbstractSocket::SocketError err)
{
    KV_LOG(LogDebug, "WebSocketPeer::onOutgoingError",
           "[SYNC][WEBSOCKET] op=error error=" << QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(err));
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket)
        return;
    // The far end took the connection and did not complete the TLS handshake.
    const bool unproven = err == QAbstractSocket::SslHandshakeFailedError ||
                          (!m_pointSecret.isEmpty() && err == QAbstractSocket::RemoteHostClosedError &&
                           m_pendingHandshakes.contains(socket));
    if (unproven && !m_pendingHandshakes.value(socket).isEmpty())
        reportRefusal(m_pendingHandshakes.value(socket), QStringLiteral("unproven"));
    // A registered peer's connection that fails is closed and let go by
    // onPeerDisconnected; deleting it here would leave the peer table pointing at nothing.
    for (const PeerInfo &peer : std::as_const(m_peers)) {
        if (peer.socket == socket)
            return;
    }
    scheduleReconnectTo(m_pendingHandshakes.take(socket));
    socket->deleteLater();
}

void WebSocketPeer::scheduleReconnectTo(const QString &hostPortKey)
{
    const qsizetype colon = hostPortKey.lastIndexOf(QLatin1Char(':'));
    if (colon > 0)
        m_redialler.schedule(hostPortKey.left(colon), hostPortKey.mid(colon + 1).toUShort());
}

void WebSocketPeer::onPeerDisconnected()
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket)
        return;
    // An outgoing connection that ends before its handshake is dialled again,
    // whether Qt reports its error before or after the disconnection.
    scheduleReconnectTo(m_pendingHandshakes.take(socket));
    bool lostMaster = false;
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        if (it->socket != socket)
            continue;
        // How it ended: the close frame's code and reason, if one came, or the socket's error.
        KV_LOG(LogDebug, "WebSocketPeer::onPeerDisconnected",
               "[SYNC][WEBSOCKET] op=disconnected type=peer id=" << it.key() << " link=" << it->link
                                                                 << " ends=" << ends(socket) << " terminalUserId="
                                                                 << it->terminalUserId << " close_code="
                                                                 << int(socket->closeCode()) << " close_reason="
                                                                 << socket->closeReason() << " error="
                                                                 << int(socket->error()));
        const QString id = it.key();
        const quint16 port = it->wsPort ? it->wsPort : it->remotePort;
        lostMaster = it->device.is_master;
        Q_EMIT deviceDisconnected(id);
        m_redialler.schedule(it->host, port, id);
        m_peers.remove(id);
        // What was asked of it will not be answered.
        loseAskedRuns(id);
        break;
    }
    socket->deleteLater();
    recalculateMaster();
    if (lostMaster)
        resendUnconfirmed();
    if (!isConnected()) {
        clearPendingSyncRequests();
        Q_EMIT connectedChanged();
    }
}

void WebSocketPeer::onClientDisconnected()
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket)
        return;
    const QString id = m_clients.key(socket);
    if (id.isEmpty() || m_clients.value(id) != socket) {
        socket->deleteLater();
        return;
    }
    KV_LOG(LogDebug, "WebSocketPeer::onClientDisconnected", "[SYNC][WEBSOCKET] op=disconnected type=client id=" << id);
    Q_EMIT deviceDisconnected(id);
    m_clients.remove(id);
    m_clientNames.remove(id);
    socket->deleteLater();
}

// ---- Election and exchange -------------------------------------------------

void WebSocketPeer::followTerminalConfig()
{
    if (!m_server)
        return;
    // The peers know this terminal by what its handshake said: its election
    // value, user id, point and name. When the configuration changes any of
    // it (the first one arrives after the peer service has started), the
    // election is held again and the links are made afresh, so that every
    // peer hears the new handshake.
    const int ownId = PeerElection::ownId(env->shortAppName.get(), env->terminalConfig.get());
    const QJsonObject said = messageBuilder.peerHandshake(ownId, m_port);
    if (said == m_saidInHandshake)
        return;
    const bool relink = !m_saidInHandshake.isEmpty();
    m_saidInHandshake = said;
    m_terminalUserId = ownId;
    KV_LOG(LogDebug, "WebSocketPeer::followTerminalConfig",
           "[SYNC][WEBSOCKET] op=identity terminalUserId=" << m_terminalUserId << " peers=" << m_peers.size());
    recalculateMaster();
    if (!relink)
        return;
    const QStringList linked = m_peers.keys();
    for (const QString &id : linked)
        dropDeadLink(m_peers.value(id).socket, id, "identity-changed");
    if (!linked.isEmpty())
        m_redialler.dialNow();
}

void WebSocketPeer::recalculateMaster()
{
    // With the point's terminals listed, a terminal off the list is never
    // master: this one's changes never go to it for confirmation.
    QList<PeerElection::Candidate> candidates{{m_terminalUserId, m_localId}};
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        if (isPointTerminal(it.key()))
            candidates << PeerElection::Candidate{it->terminalUserId, it.key()};
    }
    const QString winning = PeerElection::master(candidates);
    const bool wasMaster = m_iAmMaster;
    m_iAmMaster = !winning.isEmpty() && winning == m_localId;
    if (wasMaster != m_iAmMaster) {
        KV_LOG(LogDebug, "WebSocketPeer::recalculateMaster",
               "[SYNC][WEBSOCKET] op=master_changed is_master=" << m_iAmMaster << " localTerminalUserId="
                                                                << m_terminalUserId << " winningId=" << winning);
        applyMasterRole();
        Q_EMIT masterChanged(m_iAmMaster);
    }
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        PeerInfo &peer = it.value();
        const bool master = it.key() == winning;
        if (master == peer.device.is_master)
            continue;
        peer.device.is_master = master;
        peer.device.lastHeartbeat = nowSeconds();
        Q_EMIT heartbitDevice(peer.device);
    }
    m_ownSets.followMaster();
    followMasterDuty();
}

void WebSocketPeer::followMasterDuty()
{
    QHash<QString, quint64> links;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it)
        links.insert(it.key(), it->link);
    m_masterDuty.setState(m_iAmMaster, links);
}

void WebSocketPeer::applyMasterRole()
{
    // Not master, what the others change is kept for the peers: should this
    // terminal become master, it passes it on (MasterDuty).
    handler.setChangeJournal(m_iAmMaster ? IncomingChanges::backOfficeJournal(&env->syncModel)
                                         : IncomingChanges::peersJournal(&env->syncModel));
}

void WebSocketPeer::publish(QList<Sync> syncs)
{
    m_ownSets.journalled(syncs, sendEnabled);
}

void WebSocketPeer::debouncePublish()
{
    m_ownSets.flush();
}

void WebSocketPeer::forceSync()
{
    debouncePublish();
}

void WebSocketPeer::broadcastOwnRows(const QList<Sync> &rows)
{
    const QString text = compact(handler.ownChangeSet(WebSocketMessageBuilder::changeSet(rows)));
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        const QList<Sync> now = m_masterDuty.toSend(it.key(), rows);
        if (now.size() == rows.size())
            it->socket->sendTextMessage(text);
        else if (!now.isEmpty())
            it->socket->sendTextMessage(compact(handler.ownChangeSet(WebSocketMessageBuilder::changeSet(now))));
    }
    sendTextToClients(text, nullptr);
}

void WebSocketPeer::broadcastJson(const QJsonObject &obj)
{
    if (m_iAmMaster)
        sendTextToAll(compact(obj));
}

void WebSocketPeer::sendTextToAll(const QString &text, const QWebSocket *except)
{
    for (const PeerInfo &peer : std::as_const(m_peers)) {
        if (peer.socket != except)
            peer.socket->sendTextMessage(text);
    }
    sendTextToClients(text, except);
}

void WebSocketPeer::sendTextToClients(const QString &text, const QWebSocket *except)
{
    for (QWebSocket *client : std::as_const(m_clients)) {
        if (client != except)
            client->sendTextMessage(text);
    }
}

void WebSocketPeer::sendJsonTo(const QJsonObject &obj, const QString &to)
{
    if (QWebSocket *socket = linkSocket(to))
        socket->sendTextMessage(compact(obj));
}

QWebSocket *WebSocketPeer::linkSocket(const QString &id) const
{
    if (id.isEmpty())
        return nullptr;
    const auto peer = m_peers.constFind(id);
    return peer != m_peers.constEnd() ? peer->socket : m_clients.value(id);
}

QString WebSocketPeer::linkId(const QWebSocket *socket) const
{
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        if (it->socket == socket)
            return it.key();
    }
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (it.value() == socket)
            return it.key();
    }
    return {};
}

QString WebSocketPeer::masterId() const
{
    if (m_iAmMaster)
        return {};
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        if (it->device.is_master)
            return it.key();
    }
    return {};
}

void WebSocketPeer::isSynced(QString requestId, bool ok)
{
    if (m_ownSets.answered(requestId, ok))
        return;
    const auto found = std::find_if(m_outgoing.begin(), m_outgoing.end(),
                                    [&](const Outgoing &out) { return out.requestId == requestId; });
    if (found == m_outgoing.end())
        return;
    const QJsonObject clientRequest = found->clientRequest;
    m_outgoing.erase(found);
    answerChangeSet(clientRequest, ok);
}

std::optional<QString> WebSocketPeer::setSentTo(const QString &requestId) const
{
    if (std::optional<QString> own = m_ownSets.sentTo(requestId))
        return own;
    const auto found = std::find_if(m_outgoing.cbegin(), m_outgoing.cend(),
                                    [&](const Outgoing &out) { return out.requestId == requestId; });
    return found != m_outgoing.cend() ? std::optional<QString>(found->sentTo) : std::nullopt;
}

void WebSocketPeer::clearPendingSyncRequests()
{
    m_ownSets.unanswerable();
    const QList<Outgoing> dropped = std::exchange(m_outgoing, {});
    for (const Outgoing &out : dropped)
        answerChangeSet(out.clientRequest, false);
}

void WebSocketPeer::answerChangeSet(const QJsonObject &request, bool ok)
{
    const QString to = request.value(PeerMessageKey::From).toString();
    const QString failure =
        ok ? QString() : QCoreApplication::translate("WebSocketIOHandler", "Не удалось выполнить операцию");
    sendJsonTo(messageBuilder.makeResponse(QStringLiteral("sync"), to,
                                           request.value(PeerMessageKey::RequestId).toString(), {}, ok, {}, failure),
               to);
}

QString WebSocketPeer::sendCatchUpBatch(const QList<Sync> &rows, const QString &to)
{
    if (!m_iAmMaster || !m_peers.contains(to))
        return {};
    QJsonObject message = handler.ownChangeSet(WebSocketMessageBuilder::changeSet(rows));
    message.insert(PeerMessageKey::To, to);
    KV_LOG(LogDebug, "WebSocketPeer::sendCatchUpBatch",
           "[SYNC][WEBSOCKET] op=unsynced_backlog id=" << to << " count=" << rows.size());
    sendJsonTo(message, to);
    return message.value(PeerMessageKey::RequestId).toString();
}

void WebSocketPeer::resendUnconfirmed()
{
    m_ownSets.unanswerable();
    const QList<Outgoing> pending = std::exchange(m_outgoing, {});
    if (pending.isEmpty())
        return;
    KV_LOG(LogDebug, "WebSocketPeer::resendUnconfirmed",
           "[SYNC][WEBSOCKET] op=resend_unconfirmed count=" << pending.size() << " is_master=" << m_iAmMaster);
    const QString master = masterId();
    for (Outgoing out : pending) {
        if (m_iAmMaster) {
            // Journalled here now; the copy relayed keeps its request id, so a
            // terminal that had it from the old master drops it. As every
            // relay, it goes round to all but the link it came from: a client
            // has no memory of request ids and would take its own set again.
            handler.acceptChangeSet(out.clientRequest, false);
            sendTextToAll(compact(out.message), linkSocket(out.clientRequest.value(PeerMessageKey::From).toString()));
            continue;
        }
        if (master.isEmpty()) {
            answerChangeSet(out.clientRequest, false);
            continue;
        }
        out.sentTo = master;
        m_outgoing << out;
        sendJsonTo(out.message, master);
    }
}

void WebSocketPeer::onIncomingMessage(const QWebSocket *socket, const QString &message)
{
    const QJsonObject object = parsed(message);
    if (object.isEmpty() || object.value(PeerMessageKey::From).toString() == m_localId ||
        object.value(PeerMessageKey::Cmd).toString() == QLatin1String("heartbeat"))
        return;
    const QString type = object.value(PeerMessageKey::Type).toString();
    const QString cmd = object.value(PeerMessageKey::Cmd).toString();
    if (type == QLatin1String("response")) {
        onResponse(socket, object);
        return;
    }
    if (type != QLatin1String("request"))
        return;
    if (!mayRequest(socket, cmd, object)) {
        // Nothing of the sender is named: it may be anybody.
        RefusalTally::memberMessages().count(QStringLiteral("not-a-point-terminal"), cmd.left(32));
        const_cast<QWebSocket *>(socket)->sendTextMessage(compact(messageBuilder.makeResponse(
            cmd, object.value(PeerMessageKey::From).toString(), object.value(PeerMessageKey::RequestId).toString(), {},
            false, {}, QCoreApplication::translate("WebSocketIOHandler", "Не удалось выполнить операцию"))));
        return;
    }
    if (cmd == QLatin1String("sync")) {
        onChangeSet(socket, object, message);
        return;
    }
    handler.handleMessage(object);
}

void WebSocketPeer::onResponse(const QWebSocket *socket, const QJsonObject &message)
{
    const QString to = message.value(PeerMessageKey::To).toString();
    const QString requestId = message.value(PeerMessageKey::RequestId).toString();
    const QString cmd = message.value(PeerMessageKey::Cmd).toString();
    if (to == m_localId) {
        // A set is confirmed, and a run answered, only by the terminal it was sent to.
        const QString from = message.value(PeerMessageKey::From).toString();
        // A batch of this master's backlog is answered by its peer on that peer's own link.
        if (cmd == QLatin1String("sync") && from == linkId(socket) &&
            m_masterDuty.confirm(from, requestId, message.value(QStringLiteral("status")).toString() == QLatin1String("ok")))
            return;
        const std::optional<QString> sentTo = setSentTo(requestId);
        // An answer to nothing this terminal asked, or from another terminal
        // than the one asked, is counted with the other refusals.
        bool asked = true;
        bool foreign = false;
        if (cmd == QLatin1String("sync")) {
            asked = sentTo.has_value();
            foreign = asked && *sentTo != from;
        } else if (cmd == QLatin1String("runFlow")) {
            foreign = from.isEmpty() || m_askedRuns.value(requestId) != from;
            if (!foreign)
                m_askedRuns.remove(requestId);
        }
        if (!asked || foreign) {
            RefusalTally::memberMessages().count(
                QLatin1String(foreign ? "response-not-the-receiver" : "response-unasked"), from.left(64));
        } else {
            // An initDB answer is the handler's to take or refuse.
            if (cmd != QLatin1String("initDB"))
                KV_LOG(LogDebug, "WebSocketPeer::onIncomingMessage",
                       "[SYNC][WEBSOCKET] response received, request_id=" << requestId << " cmd=" << cmd);
            handler.handleMessage(message);
        }
    }
    const auto peer = m_peers.constFind(to);
    if (peer != m_peers.constEnd() && peer->socket != socket)
        peer->socket->sendTextMessage(compact(message));
}

void WebSocketPeer::onChangeSet(const QWebSocket *socket, const QJsonObject &request, const QString &text)
{
    const QString requestId = request.value(PeerMessageKey::RequestId).toString();
    const QString link = linkId(socket);
    const auto peer = m_peers.constFind(link);
    const bool fromMaster = !m_iAmMaster && peer != m_peers.constEnd() && peer->device.is_master;
    // Sent to this terminal by its sender, not relayed, so the sender waits for the answer.
    const bool direct = !link.isEmpty() && request.value(PeerMessageKey::From).toString() == link && !fromMaster;
    // A set that comes round again is neither applied nor relayed twice.
    const bool fresh = m_seenSyncRequests.remember(requestId);
    // A set of this terminal's own making that comes back: a peer that had
    // not heard yet that this terminal became master took it for one to pass
    // on to the master it knew. Its rows are held here: the peer that passed
    // it on is answered, and nothing is applied or relayed again.
    if (handler.isOwnSet(requestId)) {
        if (!link.isEmpty() && request.value(PeerMessageKey::From).toString() == link)
            answerChangeSet(request, true);
        return;
    }
    // A batch of the master's backlog, addressed to this terminal: its answer,
    // once the rows are stored, has the master send the next one. Only a
    // master addresses sets; its sender may have become master before this
    // terminal heard that the old one is gone, and is answered all the same.
    if (!m_iAmMaster && peer != m_peers.constEnd() && request.value(PeerMessageKey::From).toString() == link &&
        request.value(PeerMessageKey::To).toString() == m_localId) {
        handler.acceptChangeSet(request, fresh);
        if (fresh)
            sendTextToClients(text, socket);
        return;
    }
    if (!direct) {
        if (!fresh) {
            RefusalTally::memberMessages().count(QStringLiteral("seen"), request.value(PeerMessageKey::From).toString().left(64));
            return;
        }
        // A master applies what another sends round; a terminal that is not
        // master also keeps it for its peers.
        if (m_iAmMaster)
            static_cast<void>(handler.applyChanges(
                request.value(PeerMessageKey::Payload).toObject().value(QStringLiteral("data")).toObject()));
        else
            handler.keepChangeSet(request);
        if (m_iAmMaster)
            sendTextToAll(text, socket);
        else
            sendTextToClients(text, socket);
        return;
    }
    if (m_iAmMaster) {
        handler.acceptChangeSet(request, fresh);
        if (fresh)
            sendTextToAll(text, socket);
        return;
    }
    if (fresh) {
        handler.keepChangeSet(request);
        sendTextToClients(text, socket);
    }
    forwardToMaster(request);
}

void WebSocketPeer::forwardToMaster(const QJsonObject &request)
{
    const QString requestId = request.value(PeerMessageKey::RequestId).toString();
    const QString master = masterId();
    const bool forwarding = std::any_of(m_outgoing.cbegin(), m_outgoing.cend(),
                                        [&](const Outgoing &out) { return out.requestId == requestId; });
    if (master.isEmpty() || forwarding || master == request.value(PeerMessageKey::From).toString()) {
        answerChangeSet(request, false);
        return;
    }
    Outgoing out;
    out.requestId = requestId;
    out.message = request;
    out.message.insert(PeerMessageKey::From, m_localId);
    out.sentTo = master;
    out.clientRequest = request;
    m_outgoing << out;
    KV_LOG(LogDebug, "WebSocketPeer::forwardToMaster",
           "[SYNC][WEBSOCKET] op=forward request_id=" << requestId << " master=" << master);
    sendJsonTo(out.message, master);
}

bool WebSocketPeer::mayRequest(const QWebSocket *socket, const QString &cmd, const QJsonObject &request) const
{
    const bool answered = cmd == QLatin1String("initDB") || cmd == QLatin1String("runFlow");
    if (!answered && cmd != QLatin1String("sync"))
        return true;
    const QString link = linkId(socket);
    if (link.isEmpty())
        return false;
    // The answer goes to "from": only to the terminal on this connection. A
    // change set may come relayed, in its first sender's name.
    if (answered && request.value(PeerMessageKey::From).toString() != link)
        return false;
    return isPointTerminal(link);
}

bool WebSocketPeer::isPointTerminal(const QString &link) const
{
    const auto peer = m_peers.constFind(link);
    const std::optional<int> terminalUserId =
        peer != m_peers.constEnd() ? std::optional<int>(peer->device.real_terminal_user_id) : std::nullopt;
    return PointTerminals::admits(env->pointTerminalConfig.get(), terminalUserId, m_clientNames.value(link));
}

// ---- Keep-alive and reconnection -------------------------------------------

void WebSocketPeer::pingAllPeers()
{
    QStringList silent;
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        if (++it->missedPings <= PingsBeforeDrop) {
            it->socket->ping();
            continue;
        }
        silent << it.key();
    }
    for (const QString &id : std::as_const(silent))
        dropDeadLink(m_peers.value(id).socket, id, "no-pong");
}

void WebSocketPeer::probeLink(const QString &id)
{
    const auto found = m_peers.find(id);
    if (found == m_peers.end() || found->probing)
        return;
    found->probing = true;
    // Held weakly: a socket let go meanwhile is never taken for a new one at its address.
    const QPointer<QWebSocket> socket = found->socket;
    socket->ping();
    QTimer::singleShot(m_linkProbeTimeoutMs, this, [this, id, socket] {
        const auto held = m_peers.constFind(id);
        if (socket && held != m_peers.constEnd() && held->socket == socket && held->probing)
            dropDeadLink(socket, id, "probe-unanswered");
    });
}

void WebSocketPeer::dropDeadLink(QWebSocket *socket, const QString &id, const char *reason)
{
    if (!socket)
        return;
    KV_LOG(LogDebug, "WebSocketPeer::dropDeadLink",
           "[SYNC][WEBSOCKET] op=drop_link id=" << id << " reason=" << reason << " ends=" << ends(socket));
    // Emits `disconnected` at once, so the peer is let go and dialled again.
    socket->abort();
}

void WebSocketPeer::tryReconnect()
{
    m_redialler.dialNow();
}
