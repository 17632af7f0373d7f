#include "localsynctransports.h"

#include "services/syncdb/ilocalsyncdbservice.h"

namespace {

ILocalSyncDbService *builtInTransport(const QString &, AppEnv *, LogicService *, QObject *)
{
    // Neither the WebSocket peer nor the MQTT transport is part of this build yet.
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
