#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The options of the process command line:
//   --use-http, --ignore-ssl-error, --host|-h <host>, --mqtt <host> <port> <login> <password>,
//   --uuid <terminal id>, --help|-?, --version|-v
// Qt's own options (`-platform <name>`, `-style=<name>`, `-display <x>`, …)
// are known and skipped with their values, so the command line can be read
// whole before the application object exists. An option takes its values
// whatever they look like. An option without
// enough values, and any other argument, is an error (the first one is kept
// in `error`); the walk goes on past it. A later option replaces an earlier one.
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
    // The options and their meaning, as --help prints them.
    static QString helpText();

    bool useHttp = false;
    bool ignoreSslError = false;
    std::optional<QString> host;
    std::optional<Mqtt> mqtt;
    std::optional<QString> uuid;
    bool help = false;
    bool version = false;
    // Empty when every argument was understood.
    QString error;
};
