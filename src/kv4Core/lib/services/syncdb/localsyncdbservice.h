#pragma once

#include "services/syncdb/ilocalsyncdbservice.h"
#include "services/syncdb/localdevicemodel.h"

#include <QSet>
#include <QString>

class AppEnv;

// The peer synchronisation as the screens see it: whether it is configured,
// over which transport, whether it is connected, and the terminals it has
// heard from. The transports are not built yet: `run` connects nothing, so the
// service stays disabled and the device list empty.
class LocalSyncDBService : public ILocalSyncDbService
{
    Q_OBJECT
    Q_PROPERTY(bool enable READ enable NOTIFY enableChanged)
    Q_PROPERTY(QString type READ type NOTIFY typeChanged)
    Q_PROPERTY(bool isConnect READ isConnect NOTIFY connectedChanged)
    Q_PROPERTY(LocalDeviceModel *deviceModel READ deviceModel CONSTANT)
public:
    explicit LocalSyncDBService(AppEnv *env, QObject *parent = nullptr);

    bool enable() const { return !m_type.isEmpty(); }
    QString type() const { return m_type; }
    bool isConnect() const { return isConnected(); }
    bool isConnected() const override { return false; }
    LocalDeviceModel *deviceModel() { return &m_deviceModel; }

Q_SIGNALS:
    void enableChanged();
    void typeChanged();
    void generalShiftOpen();
    void generealShiftClose();
    void onlineTerminalsChanged(QSet<int> terminalUserIds);

public Q_SLOTS:
    void run() override {}
    void stop() override {}
    void forceSync() override {}

private:
    QString m_type;
    LocalDeviceModel m_deviceModel;
};
