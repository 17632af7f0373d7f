/*
 * Keeps one WebSocketClient for the "wt" application and passes its signals on as the service's
 * own. run() replaces any earlier client and stop() detaches and drops it, so the other methods
 * take a null m_client to mean that no link is running. With the demo host configured there is no
 * client at all: a timer reports the synchronisation as finished and the service counts as
 * connected.
 */
#include "waitersyncdbservice.h"

#include "appcore/appenv.h"
#include "services/syncdb/websocket/websocketclient.h"
#include "services/syncdb/websocket/websocketmessagebuilder.h"
#include "shared/logmessage.h"

namespace {

const QString DemoHost = QStringLiteral("demodata");

} // namespace

WaiterSyncDBService::WaiterSyncDBService(AppEnv *env, LogicService *logic, QObject *parent)
    : ILocalSyncDbService(env, parent), m_logic(logic)
{
    // Fires once, from the event loop, so the finished signals come after run() has returned.
    m_demoTimer.setSingleShot(true);
    m_demoTimer.setInterval(500);
    connect(&m_demoTimer, &QTimer::timeout, this, [this] {
        emit firstSyncFinished();
        emit syncFinished();
    });
}

WaiterSyncDBService::~WaiterSyncDBService()
{
    stop();
}

bool WaiterSyncDBService::demoMode() const
{
    return env->waiterConfig.get().host_ip == DemoHost;
}

bool WaiterSyncDBService::isConnected() const
{
    if (demoMode())
        return true;
    return m_client && m_client->isConnected();
}

void WaiterSyncDBService::run()
{
    // For another application name this leaves before stop(), so nothing is changed.
    if (env->shortAppName.get() != QLatin1String("wt"))
        return;
    stop();
    if (demoMode()) {
        m_demoTimer.start();
        return;
    }
    KV_LOG(LogDebug, "WaiterSyncDBService::run", "[SYNCDB] op=run status=start");
    m_everConnected = false;
    m_client = new WebSocketClient(env, m_logic, this);
    // The signals are wired before the client runs, so that nothing it emits while starting is
    // lost.
    connect(m_client, &WebSocketClient::connectedChanged, this, &WaiterSyncDBService::onClientConnectedChanged);
    connect(m_client, &WebSocketClient::needBackSync, this, &WaiterSyncDBService::needBackSync);
    connect(m_client, &WebSocketClient::updateEnvEntity, this, &WaiterSyncDBService::updateEnvEntity);
    connect(m_client, &WebSocketClient::firstSyncFinished, this, &WaiterSyncDBService::firstSyncFinished);
    connect(m_client, &WebSocketClient::tableSynced, this, &WaiterSyncDBService::tableSynced);
    connect(m_client, &WebSocketClient::tableSyncing, this, &WaiterSyncDBService::tableSyncing);
    connect(m_client, &WebSocketClient::syncFinished, this, &WaiterSyncDBService::syncFinished);
    connect(m_client, &WebSocketClient::runFlow, this, &WaiterSyncDBService::runFlow);
    connect(m_client, &WebSocketClient::flowResult, this, &WaiterSyncDBService::flowResult);
    connect(m_client, &WebSocketClient::connectionError, this, &WaiterSyncDBService::error);
    m_client->run();
}

void WaiterSyncDBService::stop()
{
    m_demoTimer.stop();
    m_everConnected = false;
    if (!m_client)
        return;
    WebSocketClient *client = m_client;
    // Cleared and disconnected before the client stops: whatever it emits while closing no longer
    // reaches this service, and isConnected() already sees no client. deleteLater() leaves the
    // object alive for a signal handler that may have led here.
    m_client = nullptr;
    disconnect(client, nullptr, this, nullptr);
    client->stop();
    client->deleteLater();
}

void WaiterSyncDBService::onClientConnectedChanged()
{
    if (m_client && m_client->isConnected())
        m_everConnected = true;
    // Changes before the first successful connection are held back; from then on both losses and
    // reconnections are passed on. Errors have their own signal and are not held.
    if (m_everConnected)
        emit connectedChanged();
}

void WaiterSyncDBService::requestFlow(const QString &flowName, const QJsonObject &args)
{
    // A client that is not connected still gets the request; the substitute answer below is for
    // having no client, which includes demo mode.
    if (m_client) {
        m_client->requestRunFlow(flowName, args);
        return;
    }
    // The caller listens for the answer only once this returns.
    KV_LOG(LogWarning, "WaiterSyncDBService::requestFlow",
           "[SYNCDB] op=requestFlow status=skip reason=no-client name=" << flowName);
    const WebSocketMessageBuilder builder(env);
    const QJsonObject answer = builder.makeResponse(QStringLiteral("runFlow"), builder.senderId(), QString(), {}, false,
                                                    tr("Попробуйте в другой раз"), tr("Сервер не доступен"));
    QMetaObject::invokeMethod(
        this, [this, answer] { emit flowResult(answer); }, Qt::QueuedConnection);
}

// Returns an empty string when nothing was sent, without emitting flowResult as requestFlow()
// does. In demo mode that is the outcome although isConnected() is true.
QString WaiterSyncDBService::sendRunFlow(const QString &flowName, const QJsonObject &args)
{
    return m_client && m_client->isConnected() ? m_client->requestRunFlow(flowName, args) : QString();
}

void WaiterSyncDBService::requestInitDb()
{
    if (m_client && m_client->isConnected())
        m_client->requestInitDb();
}
