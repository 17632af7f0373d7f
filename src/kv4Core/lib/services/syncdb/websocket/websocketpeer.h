#pragma once

#include "services/syncdb/ilocalsyncdbservice.h"
#include "services/syncdb/shared/refusaltally.h"
#include "services/syncdb/websocket/masterduty.h"
#include "services/syncdb/websocket/ownsetstomaster.h"
#include "services/syncdb/websocket/peerredialler.h"
#include "services/syncdb/websocket/seenrequestids.h"
#include "services/syncdb/websocket/websocketiohandler.h"
#include "services/syncdb/websocket/websocketmessagebuilder.h"

#include <QAbstractSocket>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class LogicService;
class PeerLink;
class QSslPreSharedKeyAuthenticator;
class PeerTlsServer;
class QSslSocket;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;
class Sync;
class WebSocketBeacon;

// The peer synchronisation over the local network. Every terminal of a sales
// point listens for WebSocket connections, announces its port with the
// discovery beacon and connects to every terminal the beacon reports; a
// handshake names both ends and leaves one connection between any two
// terminals. The peers elect a master (the lowest configured terminal user id);
// the master alone journals for the back office what the others change.
//
// The road of a change set:
// - a terminal that is not master sends its new journal rows to the master
//   and marks them sent on that master's "ok" only;
// - the master applies a set sent to it, journals it for the back office,
//   answers "ok" once it is journalled and relays it to everybody else;
// - a terminal that is not master and is sent a set by a waiter client (or by
//   a peer that takes it for the master) applies it, passes it to its own
//   clients and forwards it to the master; the sender gets the master's answer
//   once it comes, or "error" (keep the rows) when there is no master to ask;
// - a set relayed by the master is applied and passed on to this terminal's
//   clients, never answered; one the master addresses to this terminal (a
//   batch of its backlog) is answered as well, once it is stored, also when
//   this terminal has not heard yet that its sender became master;
// - every set a terminal or client sends of its own is built by its handler,
//   which remembers its request id (WebSocketIOHandler::ownChangeSet): a set
//   of its own that comes back (a peer that had not heard yet of a new master
//   passed it on to the old one, then to the new) is answered to the peer
//   that passed it and neither applied, journalled nor relayed again.
// This terminal's own rows go that road through OwnSetsToMaster, which owns
// it; this class keeps the links. Whenever the master a terminal sends to
// changes or links again, the terminal carries its whole backlog of unsent
// rows to it, batch after confirmed batch, in journal order (UnsentBacklog); the master's "ok" marks them kept here
// (SyncRepo::Kept), not sent: this terminal holds them for its peers until the
// back office has them. A terminal that is not master keeps the changes it
// takes from the others in the same way. Kept rows are owed by the master
// that stored them: once this terminal follows another master, or becomes
// master after one it knew, its own are unsent again and go on by the roads
// left; the others' it takes on only as master, after MasterDuty's pause.
// A row goes by one road at a time (JournalRoad): journalled here while not
// master, it is the master's to carry until the master answers or is gone,
// and this terminal's own back-office exchange leaves it alone meanwhile. Whenever this terminal is master,
// every peer linked to it is caught up with every row it holds that the back
// office has not taken, unsent or kept (MasterDuty, which follows the role and
// the links, not the events that change them), in batches addressed to that
// peer, each sent once the peer answered the one before; the peer answers once
// it stored them, and its answer marks nothing. When the master goes away, the client sets
// it has not confirmed go to the new one, or are journalled here when this
// terminal is the new master. Two terminals with the same user id elect one
// master, the one whose id sorts first (PeerElection). Peers that stop
// answering pings are dropped, and lost peers are dialled again, as are dials
// that failed or timed out, on one schedule (PeerRedialler). Of two links
// between the same two terminals one stays: a new one in the direction of the
// held one replaces it; of two in opposite directions the one dialled by the
// terminal whose id sorts first, and that one, when held, is verified by a
// ping and dropped unless it answers within the probe time. Two terminals
// that dial each other at once (each answers the other's announcement) never
// hold the link the other lets go: the one whose id sorts first closes the
// other's dial unanswered while its own has sent its handshake and waits for
// the answer (close reason PeerLink::crossedReason(): the other neither counts
// nor dials again a dial closed so), and a terminal that registers a peer lets
// go of its own dials to it still under way. Clients
// (waiter terminals) are served but take no part in the election.
//
// Where it listens and announces and the point secret come from the settings
// (see PeerNetworkSettings); the setters below replace them.
//
// When a point secret is set (the setting "local_sync/secret"), every peer
// connection runs over TLS with a key of the secret and of both ends' names
// (see PeerProof); the discovery datagrams are signed (see WebSocketBeacon),
// and a terminal dials only what a signed announcement names, never a peer it
// holds a link to. A connection that does not prove the secret is closed before
// any of its frames is read, clients included, and is reported as
// `peerRefused`. A socket that has not finished its handshake within
// `handshakeTimeoutMs` is closed, and one that sends a frame larger than a
// handshake before it is accepted (see PeerLink). Every connection comes in
// through one door (PeerTlsServer), which bounds the connections still
// pending per address and in all. What is refused is counted per cause, not
// per source (see RefusalTally), so a flood from any number of addresses
// costs a constant.
// When "point-terminal-config" lists the point's terminals, initDB, runFlow
// and sync requests are taken only from a terminal on that list (initDB and
// runFlow in its own name), only such a terminal can be elected master, and
// no initDB answer carries a credential of this terminal (see ServedRows). A
// run asked of the master is answered only by it; when it goes away first, the run is reported lost.
class WebSocketPeer : public ILocalSyncDbService
{
    Q_OBJECT
public:
    WebSocketPeer(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    ~WebSocketPeer() override;

    bool isConnected() const override;
    // To the master; empty when this terminal is master itself.
    QString sendRunFlow(const QString &flowName, const QJsonObject &args) override;

    // Where the beacon listens and announces: the discovery port and,
    // when not empty, the only addresses it announces to (see WebSocketBeacon).
    // Port 0 switches discovery off.
    void setDiscovery(quint16 port, const QList<QHostAddress> &announceAddresses);
    // The address the server listens on; any IPv4 address by default.
    void setListenAddress(const QHostAddress &address) { m_listenAddress = address; }
    void setHandshakeTimeout(int ms);
    // Tests shorten the windows of the refusals' log lines and of what is passed on (see RefusalTally).
    void setRefusalWindows(int logMs, int passOnMs) { m_refusals.setWindows(logMs, passOnMs); }
    // How long a held link has to answer the ping that verifies it when its
    // peer dials again in the other direction (see acceptPeerHandshake).
    void setLinkProbeTimeout(int ms) { m_linkProbeTimeoutMs = ms; }
    // Replaces the secret read from the settings; empty switches the proof off.
    void setPointSecret(const QByteArray &secret) { m_pointSecret = secret; }
    // Whether run() refused the point secret (shorter than PointSecret::MinLength):
    // this terminal then takes no part in the peer synchronisation.
    bool pointSecretRefused() const { return m_secretRefused; }
    // How many rows one batch of the backlog carries to the master, and one
    // batch of the master's backlog to a peer it catches up.
    void setBacklogBatchRows(int rows)
    {
        m_ownSets.setBatchRows(rows);
        m_masterDuty.setBatchRows(rows);
    }
    // How long this terminal is master before it takes its kept rows on for the back office.
    void setReleaseKeptDelay(int ms) { m_masterDuty.setReleaseKeptDelay(ms); }
    // The peers this master is carrying its backlog to.
    QStringList catchingUp() const { return m_masterDuty.catchingUp(); }
    // Replaces the pause between two passes of the redialling.
    void setRedialInterval(int ms) { m_redialler.setInterval(ms); }
    // Replaces the ping period (tests drive the pings by hand with a long one).
    void setPingInterval(int ms) { pingTimer.setInterval(ms); }

    // A peer is pinged often enough that its last word, refreshed by each
    // pong, stays younger than the ten seconds the device list shows green;
    // it is dropped at the ping tick after PingsBeforeDrop unanswered pings,
    // 40 to 45 s after it last answered.
    static constexpr int PingIntervalMs = 5000;
    static constexpr int PingsBeforeDrop = 8;

    // This terminal's sender identity, the port it listens on and its election state.
    QString id() const { return m_localId; }
    quint16 listeningPort() const { return m_server ? m_port : 0; }
    bool isMaster() const { return m_iAmMaster; }
    QStringList peerIds() const { return m_peers.keys(); }

    // Asks the peer `peerId` for its tables; only the answer to this request is applied.
    void requestInitDb(const QString &peerId);

    static constexpr quint16 DefaultDiscoveryPort = 45678;
    // Dials under way at most; a terminal announced beyond them is not dialled.
    static constexpr int MaxDialsPending = 64;
    static constexpr int ReconnectAttempts = PeerRedialler::MaxAttempts;

Q_SIGNALS:
    // A terminal, or whoever is at `remote` ("host" or "host:port"), could not
    // be heard for `reason`: "unproven" (the TLS handshake failed: another
    // secret or none, a terminal of an older version, or a stranger),
    // "unanswered" (a terminal dialled that did not complete the TLS handshake
    // within the handshake time: an older one, or one out of reach),
    // "not-the-proven-end" (a handshake in another name than TLS proved),
    // "client-without-proof", and from the discovery "unsigned" (an older
    // terminal or one without a secret), "signed-without-secret" (this
    // terminal has none), "bad-signature" (another secret) or "stale" (clocks
    // further apart than WebSocketBeacon::FreshnessMs) or "replayed", and
    // from the door the connections it closed ("too-many-from-source",
    // "pending-full", "pending-evicted", "idle"), and "dials-full" (an
    // announcement not dialled, MaxDialsPending being under way). At most once a second for
    // one reason, naming one of its remotes; the others are counted and logged.
    void peerRefused(QString remote, QString reason);

public Q_SLOTS:
    void run() override;
    void stop() override;
    void forceSync() override;
    void publish(QList<Sync> syncs);
    void debouncePublish();
    void isSynced(QString requestId, bool ok);
    void clearPendingSyncRequests();
    void onPeerDiscovered(QString host, ushort wsPort);
    // A terminal the beacon heard; one named `id` that is held already is not dialled.
    void onPeerAnnounced(QString host, ushort wsPort, QString id);
    void onNewConnection();
    void onOutgoingError(QAbstractSocket::SocketError err);
    void onPeerDisconnected();
    void onClientDisconnected();
    void pingAllPeers();
    void tryReconnect();

private:
    struct PeerInfo
    {
        QWebSocket *socket = nullptr;
        int terminalUserId = -1;
        int missedPings = 0;
        // A ping sent to verify the link and not answered yet.
        bool probing = false;
        LocalDevice device;
        quint16 wsPort = 0;
        bool outgoing = false;
        // The socket's remote address and port, kept: a closed socket no longer tells them.
        QString host;
        quint16 remotePort = 0;
        // Which link to the peer this is: every registration has a new serial.
        quint64 link = 0;
    };
    // The set of `clientRequest` passed on to the master and not yet confirmed.
    struct Outgoing
    {
        QString requestId;
        QJsonObject message;
        QString sentTo;
        QJsonObject clientRequest;
    };
    // The link's side of this terminal's own sets to the master (OwnSetsToMaster).
    OwnSetsToMaster::Link ownSetsLink();
    // The peer a change set sent and not yet confirmed went to, this
    // terminal's own or a client's; none for another request.
    std::optional<QString> setSentTo(const QString &requestId) const;
    // Listens on the WebSocket server, or with a secret on the TLS server
    // that passes it its connections once they proved the secret.
    bool listen(quint16 port);
    // A connection that proved the secret in the name `dialler` goes on to the WebSocket server.
    void onTlsConnection(QTcpSocket *socket, const QString &dialler);
    // The key of the TLS handshake of a link this terminal dialled.
    void keyOutgoing(PeerLink *link, QSslPreSharedKeyAuthenticator *authenticator);
    void reportRefusal(const QString &remote, const QString &reason);
    // One link per socket, for the socket's handshake and then its messages.
    PeerLink *makeLink(QWebSocket *socket, bool outgoing);
    void onLinkAccepted(PeerLink *link);
    void acceptPeerHandshake(PeerLink *link);
    // Every message of a registered peer or client.
    void onIncomingMessage(const QWebSocket *socket, const QString &message);
    void registerPeer(QWebSocket *socket, const QJsonObject &handshake, quint16 wsPort, bool outgoing);
    // This terminal's own dial to the peer `id` (proven or dialled for it, or
    // dialled at `host`:`wsPort`) that is still under way; with
    // `answerAwaited`, only one that has sent its handshake. Null when there is none.
    PeerLink *ownDialTo(const QString &id, const QString &host, quint16 wsPort, bool answerAwaited) const;
    void registerClient(QWebSocket *socket, const QString &id, const QString &terminalName,
                        const QString &longName);
    // Dials `host`:`port`; with `dialledFor`, only that peer is taken on the link.
    void connectToPeer(const QString &host, quint16 port, const QString &dialledFor = {});
    // Outgoing connections whose handshake has not come yet.
    int dialsPending() const;
    bool isPeerConnectedAt(const QString &host, quint16 port) const;
    bool hasPendingConnection(const QString &host, quint16 port) const;
    // Tells staff of a handshake refused for a cause they can mend (PeerSyncHealth).
    void reportUnheard(const QString &remote, const QString &reason);
    static QString peerLabel(const QString &remote);
    // Closes a socket that has not become a peer or client and forgets it,
    // counted with the handshakes closed for `reason`.
    void dropPending(QWebSocket *socket, const QString &reason);
    // The same, for a socket let go in the course of things (uncounted).
    void letGoPending(QWebSocket *socket, const QString &reason);
    void startBeacon();
    // Pings the link held to `id` and drops it when no pong comes within the probe time.
    void probeLink(const QString &id);
    // Ends a registered link that stopped answering at once: a graceful close
    // waits for the other end, which a dead or stuck peer never gives.
    void dropDeadLink(QWebSocket *socket, const QString &id, const char *reason);

    // The registered peer or client on `socket`; empty for none.
    QString linkId(const QWebSocket *socket) const;
    // The socket of a peer or client by its id; null when none is linked.
    QWebSocket *linkSocket(const QString &id) const;
    // The peer this terminal takes for the master; empty when it is master itself.
    QString masterId() const;
    void onResponse(const QWebSocket *socket, const QJsonObject &message);
    void onChangeSet(const QWebSocket *socket, const QJsonObject &request, const QString &text);
    // Passes a client's set to the master; "error" to the sender when there is none.
    void forwardToMaster(const QJsonObject &request);
    void answerChangeSet(const QJsonObject &request, bool ok);
    // Whether the registered peer or client on `socket` may make the request:
    // with the point's terminals listed, initDB, runFlow and sync come only
    // from a listed terminal, and initDB and runFlow only in its own name.
    bool mayRequest(const QWebSocket *socket, const QString &cmd, const QJsonObject &request) const;
    // Whether the registered link is one of the listed terminals of the point
    // (any link while none are listed).
    bool isPointTerminal(const QString &link) const;
    // Reports the runs asked of `peerId` (of every peer when empty) as lost.
    void loseAskedRuns(const QString &peerId);
    void sendTextToClients(const QString &text, const QWebSocket *except);

    // Takes this terminal's election value and handshake from its configuration
    // as it stands now (its user id may arrive after the start).
    void followTerminalConfig();
    void recalculateMaster();
    // The master journals the changes it receives for the back office itself and
    // confirms them only once they are applied and journalled, so a terminal that
    // is not master never marks sent a row the back office will not get. Nothing
    // goes out through `needBackSync`.
    void applyMasterRole();
    // Hands this terminal's role and its links as they stand to the master's duties.
    void followMasterDuty();
    // One batch of that backlog, addressed to `to` so that it answers; the
    // request id, or empty when `to` is gone or this terminal is no longer master.
    QString sendCatchUpBatch(const QList<Sync> &rows, const QString &to);
    // This master's new rows to every peer and client; a peer being caught up
    // has them after its backlog.
    void broadcastOwnRows(const QList<Sync> &rows);
    // After the master went away: the clients' sets it had not confirmed go
    // to the new master, or are journalled here and relayed when this
    // terminal is the new master; this terminal's own go with its backlog.
    void resendUnconfirmed();
    void sendJsonTo(const QJsonObject &obj, const QString &to);
    void broadcastJson(const QJsonObject &obj);
    void sendTextToAll(const QString &text, const QWebSocket *except = nullptr);

    // Has the redialler dial the text "host:port" of an outgoing connection
    // again; an incoming socket's text (an address without a port) schedules nothing.
    void scheduleReconnectTo(const QString &hostPortKey);

    LogicService *logic = nullptr;
    WebSocketIOHandler handler;
    WebSocketMessageBuilder messageBuilder;
    PeerRedialler m_redialler;
    // This terminal's own journal rows on their way to the master.
    OwnSetsToMaster m_ownSets;
    // As master: the rows this terminal holds on their way to each linked peer.
    MasterDuty m_masterDuty;
    quint64 m_linkSerial = 0;
    QWebSocketServer *m_server = nullptr;
    // The door every connection comes in through, with a secret or without.
    PeerTlsServer *m_door = nullptr;
    // Refusals of what came from the network, and links closed before their handshake, by cause.
    RefusalTally m_refusals{"[SYNC][WEBSOCKET] op=peer status=refused"};
    RefusalTally m_closedPending{"[SYNC][WEBSOCKET] op=handshake status=closed"};
    // The dialler each TLS connection proved, by its "host:port", until its WebSocket comes.
    struct ProvenDialler
    {
        QString id;
        QPointer<QTcpSocket> connection;
    };
    QHash<QString, ProvenDialler> m_provenDiallers;
    bool m_secretRefused = false;
    WebSocketBeacon *m_beacon = nullptr;
    QHash<QString, PeerInfo> m_peers;
    QHash<QWebSocket *, QString> m_pendingHandshakes;
    QHash<QString, QWebSocket *> m_clients;
    // The terminal name each client gave in its handshake.
    QHash<QString, QString> m_clientNames;
    QString m_localId;
    int m_terminalUserId = -1;
    // What this terminal's handshake said when its links were made.
    QJsonObject m_saidInHandshake;
    bool m_iAmMaster = true;
    QTimer pingTimer;
    quint16 m_port = 0;

    quint16 m_discoveryPort = DefaultDiscoveryPort;
    QList<QHostAddress> m_announceAddresses;
    QHostAddress m_listenAddress = QHostAddress(QHostAddress::AnyIPv4);
    int m_handshakeTimeoutMs = 5000;
    int m_linkProbeTimeoutMs = 3000;
    QByteArray m_pointSecret;
    // The clients' sets passed on, in the order sent.
    QList<Outgoing> m_outgoing;
    // The runs this terminal asked for and not yet answered: request id to the peer asked.
    QHash<QString, QString> m_askedRuns;
    // Sync requests already handled: a copy that comes round again is dropped.
    SeenRequestIds m_seenSyncRequests;
};
