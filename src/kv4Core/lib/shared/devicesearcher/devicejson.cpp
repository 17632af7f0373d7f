#include "devicejson.h"

#include <QHostAddress>

namespace DevicePorts {

const QList<int> &fiscalRegisters()
{
    static const QList<int> ports{5555, 555, 4778};
    return ports;
}

const QList<int> &printers()
{
    static const QList<int> ports{9100, 6001};
    return ports;
}

const QList<int> &cardTerminals()
{
    static const QList<int> ports{8888, 4001};
    return ports;
}

const QList<int> &probed()
{
    static const QList<int> ports = fiscalRegisters() + printers() + cardTerminals();
    return ports;
}

} // namespace DevicePorts

QJsonObject deviceJson(const QHostAddress &address, int port)
{
    QJsonObject device{{QStringLiteral("ip"), address.toString()},
                       {QStringLiteral("port"), port},
                       {QStringLiteral("macAddress"), QStringLiteral("48:00:44:44:66:55")}};
    QString type = QStringLiteral("Неизвестное устройство");
    if (DevicePorts::fiscalRegisters().contains(port))
        type = QStringLiteral("Ккт");
    else if (DevicePorts::printers().contains(port))
        type = QStringLiteral("Принтер");
    else if (DevicePorts::cardTerminals().contains(port))
        type = QStringLiteral("Эквайринг");
    device.insert(QStringLiteral("type"), type);
    return device;
}
