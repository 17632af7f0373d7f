#include "kvbluetoothscanner.h"

#include "shared/permission/permissionrequester.h"
#include "shared/logmessage.h"

namespace {
const char *const NoPermission = "Нет разрешения на использование Bluetooth";
}

KvBluetoothScanner::KvBluetoothScanner(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<BluetoothDevice>();
}

KvBluetoothScanner::~KvBluetoothScanner() = default;

void KvBluetoothScanner::start()
{
    const Permission bluetooth = Permission::bluetooth();
    const PermissionStatus status = PermissionRequester::checkPermission(bluetooth);
    if (status == PermissionStatus::Granted) {
        Q_EMIT started();
        startScan();
        return;
    }
    if (status == PermissionStatus::Denied) {
        fail(QString::fromUtf8(NoPermission));
        return;
    }
    PermissionRequester::requestPermission(bluetooth, this, [this](PermissionStatus answer) {
        if (answer != PermissionStatus::Granted) {
            fail(QString::fromUtf8(NoPermission));
            return;
        }
        Q_EMIT started();
        startScan();
    });
}

void KvBluetoothScanner::fail(const QString &text)
{
    KV_LOG(LogWarning, "KvBluetoothScanner::fail", "[DEVICES][BLUETOOTH] op=scan status=error msg=" << text);
    Q_EMIT errorOccurred(text);
    Q_EMIT finished();
}
