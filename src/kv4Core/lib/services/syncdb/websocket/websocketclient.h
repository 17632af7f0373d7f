#pragma once

#include "entities/sync.h"
#include "services/syncdb/ilocalsyncdbservice.h"
#include "services/syncdb/shared/syncoutbox.h"
#include "services/syncdb/websocket/unsentbacklog.h"
#include "services/syncdb/websocket/websocketiohandler.h"
#include "services/syncdb/websocket/websocketmessagebuilder.h"

#include <QAbstractSocket>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTimer>

class LogicService;
class QWebSocket;

// The client end of the peer protocol: one connection, as role "client", to
// the server terminal the waiter configuration names. Local journal rows go to
// it as "sync" requests 1500 ms after the last of a burst and are marked sent
// when the server confirms them; what the server sends is handled by the
// client's own message handler. While connected a heartbeat goes out every 5 s;
// a lost connection is tried again every 5 s until it is back or `stop`.
class WebSocketClient : public ILocalSyncDbService
{
    Q_OBJECT
public:
    WebSocketClient(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    ~WebSocketClient() override;

    bool isConnected() const override;

    // Sends `obj` to the server while connected; `to` is not used.
    void sendJson(const QJsonObject &obj, const QString &to = {});
    // Asks the server for the initial copy of its tables.
    void requestInitDb();
    // Asks the server to run a flow; its answer comes as `flowResult`. The request id.
    QString requestRunFlow(const QString &flowName, const QJsonObject &args);

    // The requests sent and not yet confirmed: request id to journal row uuids.
    QHash<QString, QStringList> pendingSyncRequests() const { return m_outbox.unconfirmed(); }

public Q_SLOTS:
    void run() override;
    void stop() override;

    void publish(QList<Sync> syncs);
    void debouncePublish();
    void isSynced(QString requestId, bool ok);
    void clearPendingSyncRequests();
    // Carries the unsent journal rows to the terminal, all of them, after an initDB answer.
    void syncNotSyncking();
    void onConnected();
    void onDisconnected();
    void tryConnect();
    void heartbeatTimeout();
    void onConnectionTimeout();
    void onBinaryMessageReceived(QByteArray data);

private:
    void onSocketError(QAbstractSocket::SocketError error);
    // Builds, remembers and sends one "sync" request of `rows`; the request
    // id, or empty when the rows could not go (not connected).
    QString sendRows(const QList<Sync> &rows);

    WebSocketIOHandler m_ioHandler;
    WebSocketMessageBuilder m_messageBuilder;
    SyncOutbox m_outbox;
    UnsentBacklog m_backlog;
    QWebSocket *m_socket = nullptr;
    QTimer m_heartbeatTimer;
    QTimer m_reconnectTimer;
    QTimer m_connectTimeoutTimer;
    bool m_stopped = false;
};
