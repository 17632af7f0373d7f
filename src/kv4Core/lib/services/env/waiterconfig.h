#pragma once

#include "iconfig.h"

#include <QStringList>

// "waiter-config": where a waiter terminal finds its main terminal's server, and
// the port this terminal's own peer listens on. Its `toJson()` is stored back.
class WaiterConfig : public IConfig
{
public:
    // This machine's IPv4 addresses in `ip_hosts`, no host chosen.
    WaiterConfig();
    // The host is checked against the local subnets ("127.0.0.1" and "localhost"
    // are kept as they are); without one, the first reachable entry of "ip_hosts".
    explicit WaiterConfig(const QJsonObject &json);

    static QString configKey() { return QStringLiteral("waiter-config"); }
    QString key() const override { return configKey(); }
    QJsonObject toJson() const override;

    // Sets `host_ip` to the first entry of `ip_hosts` on a local subnet; true when found.
    bool chooseHost();

    QStringList ip_hosts;
    QString host_ip;
    int port = 3000;
    int user_id = 0;
};
