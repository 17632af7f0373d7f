#pragma once

#include "shared/bluetooth/kvbluetoothscanner.h"

class QBluetoothDeviceDiscoveryAgent;

// The Bluetooth scan of the machine's own adapter (Qt Bluetooth over BlueZ on
// Linux). Without an adapter the scan ends at once with an error.
class QtBluetoothScanner : public KvBluetoothScanner
{
    Q_OBJECT
public:
    explicit QtBluetoothScanner(QObject *parent = nullptr);
    ~QtBluetoothScanner() override;

public Q_SLOTS:
    void stop() override;

protected:
    void startScan() override;

private:
    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;
};
