#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The options of the process command line:
//   --use-http, --ignore-ssl-error, --host|-h <host>, --mqtt <host> <port> <login> <password>,
//   --uuid <terminal id>, --help|-?, --version|-v
// Qt's own options (`-platform <name>`, `-style=<name>`, `-display <x>`, …)
// are known and skipped with their values, so the command line can be read
// whole before the application object exists; a value Qt would not read
// ("-platform=offscreen": Qt takes "-style=" and "-stylesheet=" joined, not
// that) is an error, not a silent start on another platform. A value is
// neither empty nor an option (anything beginning with "--", or an option
// this program or Qt knows), and the port of --mqtt is a number from 1 to
// 65535. An option without its values, a value that is none, and any other
// argument, is an error (the first one is kept in `error`) and the option is
// not taken; the walk goes on past it (at the faulty value). A later option
// replaces an earlier one.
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
