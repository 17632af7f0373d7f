/*
 * Runs one transport at a time and relays its signals. run() checks the configured type and the
 * point secret, makes the transport, connects it and only then starts it; stop() lets it finish
 * reporting, then cuts the connections and releases it. Configured terminals and the transport's
 * device reports meet in one device model, from which the set of online terminals is announced. A
 * change of the configured type only raises notifications here: a running transport stays until
 * stop() and a new run().
 */
#include "localsyncdbservice.h"

#include "appcore/appenv.h"
#include "services/syncdb/localsynctransports.h"
#include "services/syncdb/shared/pointsecret.h"
#include "shared/logmessage.h"


namespace {

const QString WebSocketType = QStringLiteral("websocket");
const QString MqttType = QStringLiteral("mqtt");

} // namespace

LocalSyncDBService::LocalSyncDBService(AppEnv *env, LogicService *logic, QObject *parent)
    : ILocalSyncDbService(env, parent), m_logic(logic)
{
    connect(&env->localSyncConfig, &PrivateEnvVariable::changed, this, &LocalSyncDBService::typeChanged);
    connect(&env->localSyncConfig, &PrivateEnvVariable::changed, this, &LocalSyncDBService::enableChanged);
    connect(&env->pointTerminalConfig, &PrivateEnvVariable::changed, this,
            &LocalSyncDBService::updatePointTerminals);
    // The terminal's own entry is left out by its user id, which may be
    // loaded after the list.
    connect(&env->terminalConfig, &PrivateEnvVariable::changed, this, &LocalSyncDBService::updatePointTerminals);
    // The connections above tell only of later changes, so the list is filled once from what is
    // already loaded.
    updatePointTerminals();
}

LocalSyncDBService::~LocalSyncDBService()
{
    // Done while the device model and the health member still exist, because the transport may
    // report to them as it stops.
    stop();
}

QString LocalSyncDBService::type() const
{
    return env->localSyncConfig.get().type;
}

bool LocalSyncDBService::isConnected() const
{
    return m_transport && m_transport->isConnected();
}

void LocalSyncDBService::updatePointTerminals()
{
    const PointTerminalConfig config = env->pointTerminalConfig.get();
    const int ownUserId = env->terminalConfig.get().user_id;
    QList<LocalDevice> terminals;
    for (const PointTerminalConfig::PointTerminal &entry : config.terminals) {
        if (entry.terminal_user_id == ownUserId)
            continue;
        LocalDevice device;
        device.name = entry.name;
        device.type = entry.type;
        device.terminal_user_id = entry.terminal_user_id;
        // The model matches live rows by the real id, so both ids start with the configured value;
        // a connected terminal's own terminal_user_id then replaces the other.
        device.real_terminal_user_id = entry.terminal_user_id;
        terminals.append(device);
    }
    m_deviceModel.setTerminals(terminals);
}

void LocalSyncDBService::run()
{
    if (m_transport)
        return;
    const QString transportType = type();
    const bool webSocket = transportType == WebSocketType;
    if (!webSocket && transportType != MqttType) {
        KV_LOG(LogDebug, "LocalSyncDBService::run",
               "[SYNC][LOCAL] op=run status=skipped reason=no-transport type=" << transportType);
        // No transport is going to run, so causes reported earlier no longer apply.
        m_health.clear();
        return;
    }
    // A short point secret starts neither transport, and staff are told, for as long as it lasts.
    if (!PointSecret::usable(PointSecret::read(), "LocalSyncDBService::run")) {
        m_health.report(PeerSyncHealth::Cause::ShortSecretHere);
        Q_EMIT error(PointSecret::refusalTitle(), PointSecret::refusalText());
        return;
    }
    // Reached only with a usable secret, so the cause that an earlier refused run() reported is
    // withdrawn.
    m_health.mended(PeerSyncHealth::Cause::ShortSecretHere);
    m_transport = makeLocalSyncTransport(transportType, env, m_logic, this);
    // The factory may return null for a type; m_transport then stays null and a later run() tries
    // again.
    if (!m_transport) {
        KV_LOG(LogWarning, "LocalSyncDBService::run",
               "[SYNC][LOCAL] op=run status=error msg=unavailable type=" << transportType);
        return;
    }
    KV_LOG(LogDebug, "LocalSyncDBService::run", "[SYNC][LOCAL] op=run status=ok type=" << transportType);
    // Copied once, before the start: a later change of sendEnabled on this object does not reach
    // the running transport through here.
    if (webSocket)
        m_transport->sendEnabled = sendEnabled;
    // Connected before the start, since signals emitted during the transport's run() would
    // otherwise be lost.
    connectTransport(webSocket);
    m_transport->run();
}

void LocalSyncDBService::connectTransport(bool webSocket)
{
    ILocalSyncDbService *source = m_transport;
    // Flow requests and answers, master changes and connection errors are relayed for websocket
    // only; from an mqtt transport they go no further than the transport itself.
    if (webSocket) {
        connect(source, &ILocalSyncDbService::runFlow, this, &ILocalSyncDbService::runFlow);
        connect(source, &ILocalSyncDbService::flowResult, this, &ILocalSyncDbService::flowResult);
        connect(source, &ILocalSyncDbService::flowRunLost, this, &ILocalSyncDbService::flowRunLost);
        connect(source, &ILocalSyncDbService::masterChanged, this, &ILocalSyncDbService::masterChanged);
        connect(source, &ILocalSyncDbService::connectionError, this, &IService::error);
    }
    connect(source, &ILocalSyncDbService::connectedChanged, this, &ILocalSyncDbService::connectedChanged);
    connect(source, &ILocalSyncDbService::needBackSync, this, &ILocalSyncDbService::needBackSync);
    connect(source, &ILocalSyncDbService::kktTasksAssigned, this, &ILocalSyncDbService::kktTasksAssigned);
    connect(source, &ILocalSyncDbService::printerTasksAssigned, this, &ILocalSyncDbService::printerTasksAssigned);
    connect(source, &ILocalSyncDbService::peerUnheard, &m_health, &PeerSyncHealth::report);
    connect(source, &ILocalSyncDbService::peerHeard, &m_health, &PeerSyncHealth::heard);
    connect(source, &ISyncDBService::updateEnvEntity, this, &ISyncDBService::updateEnvEntity);
    connect(source, &ISyncDBService::firstSyncFinished, this, &ISyncDBService::firstSyncFinished);
    connect(source, &ISyncDBService::tableSynced, this, &ISyncDBService::tableSynced);
    connect(source, &ISyncDBService::tableSyncing, this, &ISyncDBService::tableSyncing);
    connect(source, &ISyncDBService::syncFinished, this, &ISyncDBService::syncFinished);
    // The shift notices; nothing listens yet.
    connect(source, &ILocalSyncDbService::generalShiftOpen, this, &ILocalSyncDbService::generalShiftOpen);
    connect(source, &ILocalSyncDbService::generealShiftClose, this, &ILocalSyncDbService::generealShiftClose);
    // The list first, so that the set announced already holds the change.
    connect(source, &ILocalSyncDbService::heartbitDevice, &m_deviceModel, &LocalDeviceModel::onHeartbeat);
    connect(source, &ILocalSyncDbService::deviceDisconnected, &m_deviceModel,
            &LocalDeviceModel::onDeviceDisconnected);
    // Emitted after each heartbeat and disconnection, even when the set is the same as before, so
    // a listener interested only in changes has to compare.
    const auto announceOnline = [this] { Q_EMIT onlineTerminalsChanged(onlineTerminalUserIds()); };
    connect(source, &ILocalSyncDbService::heartbitDevice, this, announceOnline);
    connect(source, &ILocalSyncDbService::deviceDisconnected, this, announceOnline);
}

void LocalSyncDBService::stop()
{
    if (!m_transport)
        return;
    ILocalSyncDbService *transport = m_transport;
    // Whatever it reports while it stops still goes on.
    transport->stop();
    // Cuts all its outgoing connections, those to the device model and the health member included,
    // so nothing it emits before its deferred deletion arrives here.
    disconnect(transport, nullptr, nullptr, nullptr);
    // Cleared at once because deleteLater() waits for the event loop: a run() right after stop()
    // finds no transport and can start a new one.
    m_transport = nullptr;
    transport->deleteLater();
    // Comes after the transport's stop(), since a report made while stopping still reaches the
    // health member and would otherwise remain.
    m_health.clear();
    KV_LOG(LogDebug, "LocalSyncDBService::stop", "[SYNC][LOCAL] op=stop status=ok");
}

QString LocalSyncDBService::sendRunFlow(const QString &flowName, const QJsonObject &args)
{
    return m_transport ? m_transport->sendRunFlow(flowName, args) : QString();
}

void LocalSyncDBService::forceSync()
{
    if (m_transport)
        m_transport->forceSync();
}
