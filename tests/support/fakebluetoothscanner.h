#pragma once

#include "shared/bluetooth/kvbluetoothscanner.h"

// A Bluetooth scanner the test drives: `start` goes through the permission
// layer as the real one does; the test then has it discover devices, fail and
// finish. Counts the scans it was asked to start and stop.
class FakeBluetoothScanner : public KvBluetoothScanner
{
    Q_OBJECT
public:
    using KvBluetoothScanner::KvBluetoothScanner;

    void discover(const QString &name, const QString &address) { Q_EMIT deviceDiscovered({name, address}); }
    void failWith(const QString &text) { fail(text); }
    void finish() { Q_EMIT finished(); }

    int scans = 0;
    int stops = 0;

public Q_SLOTS:
    void stop() override { ++stops; }

protected:
    void startScan() override { ++scans; }
};
