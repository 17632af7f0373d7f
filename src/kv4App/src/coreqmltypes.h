#pragma once

// The core library's classes whose objects the screens reach through the
// `AppCore` singleton. The core itself knows nothing of QML, so each is made
// known to the module here, without a QML name of its own.

#include "appcore/appcore.h"
#include "appcore/appenv.h"
#include "appcore/iappcore.h"
#include "shared/contracts/iservice.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/isyncdbservice.h"
#include "services/syncdb/ilocalsyncdbservice.h"
#include "services/syncdb/localdevicemodel.h"
#include "services/syncdb/localsyncdbservice.h"
#include "services/syncdb/shared/peersynchealth.h"

#include <QtQml/qqml.h>

struct CoreAppQmlType
{
    Q_GADGET
    QML_FOREIGN(AppCore)
    QML_ANONYMOUS
};

struct CoreInterfaceQmlType
{
    Q_GADGET
    QML_FOREIGN(IAppCore)
    QML_ANONYMOUS
};

struct EnvironmentQmlType
{
    Q_GADGET
    QML_FOREIGN(AppEnv)
    QML_ANONYMOUS
};

struct BackSyncQmlType
{
    Q_GADGET
    QML_FOREIGN(BackSyncDBService)
    QML_ANONYMOUS
};

struct SyncInterfaceQmlType
{
    Q_GADGET
    QML_FOREIGN(ISyncDBService)
    QML_ANONYMOUS
};

struct LocalSyncQmlType
{
    Q_GADGET
    QML_FOREIGN(LocalSyncDBService)
    QML_ANONYMOUS
};

struct LocalSyncInterfaceQmlType
{
    Q_GADGET
    QML_FOREIGN(ILocalSyncDbService)
    QML_ANONYMOUS
};

struct ServiceInterfaceQmlType
{
    Q_GADGET
    QML_FOREIGN(IService)
    QML_ANONYMOUS
};

struct LocalDeviceModelQmlType
{
    Q_GADGET
    QML_FOREIGN(LocalDeviceModel)
    QML_ANONYMOUS
};

struct PeerSyncHealthQmlType
{
    Q_GADGET
    QML_FOREIGN(PeerSyncHealth)
    QML_ANONYMOUS
};
