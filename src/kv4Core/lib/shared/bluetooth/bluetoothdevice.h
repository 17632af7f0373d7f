#pragma once

#include <QMetaType>
#include <QString>

// A Bluetooth device a scan discovered: its name (may be empty) and its
// hardware address ("00:11:22:33:44:55").
struct BluetoothDevice
{
    QString name;
    QString address;
};
Q_DECLARE_METATYPE(BluetoothDevice)
