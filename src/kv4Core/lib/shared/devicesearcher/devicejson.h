#pragma once

#include <QJsonObject>
#include <QList>

class QHostAddress;

// What a port that answers says about the device behind it. The three tables
// are consulted in this order and the first that holds the port names the
// kind; they are fixed for the whole run.
namespace DevicePorts {
const QList<int> &fiscalRegisters(); // 5555, 555, 4778: "Ккт"
const QList<int> &printers();        // 9100, 6001: "Принтер"
const QList<int> &cardTerminals();   // 8888, 4001: "Эквайринг"
// The three tables joined in their order: the ports a search probes.
const QList<int> &probed();
} // namespace DevicePorts

// The record of a device that answered at `address` on `port`: "ip", "port",
// "macAddress" and "type" (any other port: "Неизвестное устройство"). The
// search cannot learn a device's hardware address over TCP; the record
// carries the one fixed value the device settings expect.
QJsonObject deviceJson(const QHostAddress &address, int port);
