#include "fakelocaltransport.h"

#include <QDateTime>

LocalDevice reportedDevice(const QString &name, const QString &uuid, const QString &type, int realId, bool master)
{
    LocalDevice device;
    device.name = name;
    device.uuid = uuid;
    device.type = type;
    device.terminal_user_id = realId;
    device.real_terminal_user_id = realId;
    device.is_master = master;
    device.lastHeartbeat = QDateTime::currentSecsSinceEpoch();
    device.online = true;
    return device;
}

FakeLocalTransports::FakeLocalTransports()
{
    m_previous = setLocalSyncTransportFactory(
        [this](const QString &type, AppEnv *env, LogicService *, QObject *parent) -> ILocalSyncDbService * {
            auto *transport = new FakeLocalTransport(type, env, parent);
            made.append(transport);
            return transport;
        });
}

FakeLocalTransports::~FakeLocalTransports()
{
    setLocalSyncTransportFactory(m_previous);
}
