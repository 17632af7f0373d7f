#include "waiterconfig.h"

#include "shared/ipv4address.h"

#include <QJsonArray>

WaiterConfig::WaiterConfig() : ip_hosts(localIPv4Addresses()) {}

WaiterConfig::WaiterConfig(const QJsonObject &json)
    : host_ip(json.value(QLatin1String("host_ip")).toString()),
      port(json.value(QLatin1String("port")).toInt(3000)),
      user_id(json.value(QLatin1String("user_id")).toInt(0))
{
    if (host_ip.isEmpty()) {
        const QJsonArray hosts = json.value(QLatin1String("ip_hosts")).toArray();
        for (const QJsonValue &host : hosts)
            ip_hosts << host.toString();
        chooseHost();
    } else if (host_ip != QLatin1String("127.0.0.1") && host_ip != QLatin1String("localhost")) {
        host_ip = pickLocalAddress({host_ip});
    }
}

bool WaiterConfig::chooseHost()
{
    host_ip = pickLocalAddress(ip_hosts);
    return !host_ip.isEmpty();
}

QJsonObject WaiterConfig::toJson() const
{
    return {
        {QStringLiteral("ip_hosts"), QJsonArray::fromStringList(ip_hosts)},
        {QStringLiteral("port"), port},
        {QStringLiteral("host_ip"), host_ip},
        {QStringLiteral("user_id"), user_id},
    };
}
