#pragma once

#include "shared/bluetooth/bluetoothdevice.h"

#include <QObject>

// A Bluetooth device scan. `start` asks the platform's permission through the
// permission layer first; without it the scan ends with an error. Every
// discovery is announced (a device may be announced more than once; callers
// keep their own count), and every scan ends with `finished`, after an error
// too. Concrete scanners: QtBluetoothScanner over the machine's adapter, and
// stand-ins in tests.
class KvBluetoothScanner : public QObject
{
    Q_OBJECT
public:
    explicit KvBluetoothScanner(QObject *parent = nullptr);
    ~KvBluetoothScanner() override;

public Q_SLOTS:
    void start();
    virtual void stop() = 0;

Q_SIGNALS:
    void started();
    void deviceDiscovered(BluetoothDevice device);
    void errorOccurred(QString text);
    void finished();

protected:
    // Starts the scan proper, permission granted.
    virtual void startScan() = 0;
    // Reports `text` and ends the scan.
    void fail(const QString &text);
};
