#include "localsynctransports.h"

#include "services/syncdb/ilocalsyncdbservice.h"
#include "services/syncdb/mqtt/mqttsyncdbservice.h"
#include "services/syncdb/websocket/websocketpeer.h"

#include <QHostAddress>

namespace {

// With KV_PEER_NETWORK=loopback in its environment (the test runs set it) a
// terminal's WebSocket peer listens on 127.0.0.1 only and announces nothing,
// so nothing of it leaves the machine.
WebSocketPeer *makeWebSocketPeer(AppEnv *env, LogicService *logic, QObject *parent)
{
    auto *peer = new WebSocketPeer(env, logic, parent);
    if (qEnvironmentVariable("KV_PEER_NETWORK") == QLatin1String("loopback")) {
        peer->setDiscovery(0, {});
        peer->setListenAddress(QHostAddress::LocalHost);
    }
    return peer;
}

ILocalSyncDbService *builtInTransport(const QString &type, AppEnv *env, LogicService *logic, QObject *parent)
{
    if (type == QLatin1String("websocket"))
        return makeWebSocketPeer(env, logic, parent);
    if (type == QLatin1String("mqtt"))
        return new MqttSyncDBService(env, logic, parent);
    return nullptr;
}

LocalSyncTransportFactory &currentFactory()
{
    static LocalSyncTransportFactory factory = builtInTransport;
    return factory;
}

} // namespace

ILocalSyncDbService *makeLocalSyncTransport(const QString &type, AppEnv *env, LogicService *logic, QObject *parent)
{
    return currentFactory()(type, env, logic, parent);
}

LocalSyncTransportFactory setLocalSyncTransportFactory(LocalSyncTransportFactory factory)
{
    LocalSyncTransportFactory previous = currentFactory();
    currentFactory() = factory ? std::move(factory) : LocalSyncTransportFactory(builtInTransport);
    return previous;
}
