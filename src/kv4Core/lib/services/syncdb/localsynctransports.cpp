/*
 * Makes the transport for a type name through one replaceable, process-wide factory. The built-in
 * one knows websocket and mqtt and returns null for any other type. Replacing the factory hands
 * back the previous one, so a caller can restore it later.
 */
#include "localsynctransports.h"

#include "services/syncdb/ilocalsyncdbservice.h"
#include "services/syncdb/mqtt/mqttsyncdbservice.h"
#include "services/syncdb/websocket/websocketpeer.h"


namespace {

ILocalSyncDbService *builtInTransport(const QString &type, AppEnv *env, LogicService *logic, QObject *parent)
{
    if (type == QLatin1String("websocket"))
        return new WebSocketPeer(env, logic, parent);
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
    // An empty factory selects the built-in one, so makeLocalSyncTransport() is not left calling
    // an empty function.
    currentFactory() = factory ? std::move(factory) : LocalSyncTransportFactory(builtInTransport);
    return previous;
}
