#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The options of the process command line that reach the environment:
//   --use-http, --ignore-ssl-error, --host|-h <host>, --mqtt <host> <port> <login> <password>,
//   --uuid <terminal id>
// An option takes its values whatever they look like; an option without enough
// values, and any other argument, is passed over. A later option replaces an earlier one.
class CommandLineOptions
{
public:
    struct Mqtt
    {
        QString host;
        int port = 0;
        QString login;
        QString password;
    };

    // `arguments` as the application reports them; the first (the program) is skipped.
    static CommandLineOptions parse(const QStringList &arguments);

    bool useHttp = false;
    bool ignoreSslError = false;
    std::optional<QString> host;
    std::optional<Mqtt> mqtt;
    std::optional<QString> uuid;
};
