#pragma once

#include "services/syncdb/ilocalsyncdbservice.h"
#include "services/syncdb/localdevicemodel.h"

#include <QPointer>
#include <QSet>
#include <QString>

class AppEnv;
class LogicService;

// The one face of the synchronisation between the terminals of the sales
// point. It starts the transport that "local-sync-config" names ("websocket"
// or "mqtt"), passes the transport's signals on as its own, and keeps the list
// of the point's other terminals: the configured ones and those the transport
// hears from, and the peer sync health staff are shown (PeerSyncHealth):
// what the transport cannot hear, and a point secret too short to start one.
// Main thread only.
class LocalSyncDBService : public ILocalSyncDbService
{
    Q_OBJECT
    Q_PROPERTY(bool enable READ enable NOTIFY enableChanged FINAL)
    Q_PROPERTY(QString type READ type NOTIFY typeChanged FINAL)
    Q_PROPERTY(bool isConnect READ isConnect NOTIFY connectedChanged FINAL)
    Q_PROPERTY(LocalDeviceModel *deviceModel READ deviceModel CONSTANT FINAL)
    Q_PROPERTY(PeerSyncHealth *health READ health CONSTANT FINAL)
public:
    LocalSyncDBService(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    ~LocalSyncDBService() override;

    // A transport type is configured.
    bool enable() const { return !type().isEmpty(); }
    QString type() const;
    bool isConnect() const { return isConnected(); }
    bool isConnected() const override;
    // Through the running transport; empty without one.
    QString sendRunFlow(const QString &flowName, const QJsonObject &args) override;
    LocalDeviceModel *deviceModel() { return &m_deviceModel; }
    // What keeps peers unheard now: the transport's reports and a short secret here.
    PeerSyncHealth *health() { return &m_health; }
    // The running transport; null while stopped.
    ILocalSyncDbService *transport() const { return m_transport; }
    // The real terminal user ids of the terminals online now.
    QSet<int> onlineTerminalUserIds() const { return m_deviceModel.onlineTerminalUserIds(); }

Q_SIGNALS:
    void enableChanged();
    void typeChanged();
    void onlineTerminalsChanged(QSet<int> terminalUserIds);

public Q_SLOTS:
    // Starts the configured transport; nothing while one runs.
    void run() override;
    // Stops and releases the transport; nothing without one.
    void stop() override;
    void forceSync() override;

private:
    void updatePointTerminals();
    void connectTransport(bool webSocket);

    LogicService *m_logic;
    QPointer<ILocalSyncDbService> m_transport;
    LocalDeviceModel m_deviceModel;
    PeerSyncHealth m_health;
};
