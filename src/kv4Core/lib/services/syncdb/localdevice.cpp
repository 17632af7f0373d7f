/*
 * Builds a device record from a heartbeat's JSON, stamped with this terminal's wall clock.
 */
#include "localdevice.h"

#include <QDateTime>
#include <QJsonObject>

LocalDevice LocalDevice::fromJson(const QJsonObject &json)
{
    LocalDevice device;
    device.name = json.value(QStringLiteral("name")).toString();
    device.uuid = json.value(QStringLiteral("uuid")).toString();
    device.type = json.value(QStringLiteral("type")).toString();
    device.is_master = json.value(QStringLiteral("is_master")).toBool(false);
    device.terminal_user_id = json.value(QStringLiteral("terminal_user_id")).toInt(-1);
    // Falls back to the id read just above, so the order matters: a report with only
    // terminal_user_id 7 gives 7 for both.
    device.real_terminal_user_id = json.value(QStringLiteral("real_terminal_user_id")).toInt(device.terminal_user_id);
    device.lastHeartbeat = QDateTime::currentSecsSinceEpoch();
    device.online = true;
    return device;
}
