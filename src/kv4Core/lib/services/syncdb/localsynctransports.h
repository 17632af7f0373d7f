#pragma once

#include <QString>

#include <functional>

class AppEnv;
class ILocalSyncDbService;
class LogicService;
class QObject;

using LocalSyncTransportFactory =
    std::function<ILocalSyncDbService *(const QString &type, AppEnv *env, LogicService *logic, QObject *parent)>;

// The peer transport of `type` ("websocket" or "mqtt"), a child of `parent`;
// null when no transport of that type can be made.
ILocalSyncDbService *makeLocalSyncTransport(const QString &type, AppEnv *env, LogicService *logic, QObject *parent);

// Makes `factory` build the transports from now on (an empty one brings back
// the built-in transports) and returns the one it replaces. Main thread only.
LocalSyncTransportFactory setLocalSyncTransportFactory(LocalSyncTransportFactory factory);
