#include "commandlineoptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <optional>
#include <utility>

namespace {

struct OptionSpec
{
    QStringList names;
    // How many values follow the option.
    int values;
    const char *valueName;
    const char *meaning;
};

// Every option the program takes; -h is the host, so help is --help or -?.
const QList<OptionSpec> &optionSpecs()
{
    static const QList<OptionSpec> specs{
        {{QStringLiteral("use-http")}, 0, "",
         "Reach the back office over plain HTTP instead of HTTPS (local runs and tests)."},
        {{QStringLiteral("ignore-ssl-error")}, 0, "", "Accept the back office's certificate even when it does not verify."},
        {{QStringLiteral("h"), QStringLiteral("host")}, 1, "host", "The back office's host name in place of the built-in one."},
        {{QStringLiteral("mqtt")}, 4, "host port login password",
         "Peer synchronisation through this MQTT broker, in place of the stored broker settings."},
        {{QStringLiteral("uuid")}, 1, "terminal id", "The terminal's identity in place of the stored one."},
        {{QStringLiteral("?"), QStringLiteral("help")}, 0, "", "Print these options and exit."},
        {{QStringLiteral("v"), QStringLiteral("version")}, 0, "", "Print the program's version and exit."},
    };
    return specs;
}

// The option `argument` names: "--name" for a long name, "-n" for a one-letter one.
const OptionSpec *specOf(const QString &argument)
{
    for (const OptionSpec &spec : optionSpecs()) {
        for (const QString &name : spec.names) {
            if (argument == (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name)
                return &spec;
        }
    }
    return nullptr;
}

// The options that Qt's GUI application, its widgets and its X11 platform
// take from the command line themselves, with how many values follow each.
// The program reads its options before any of them exists (no display is
// needed to answer), so it knows them: they are no fault of the caller's.
struct PlatformOption
{
    const char *name;
    int values;
    // Whether Qt also reads the value joined to the name ("-style=fusion");
    // for the others ("-platform=offscreen") it reads nothing of the argument.
    bool joinable = false;
};
constexpr PlatformOption PlatformOptions[] = {
    {"platform", 1},        {"platformpluginpath", 1},    {"platformtheme", 1}, {"plugin", 1},
    {"qwindowgeometry", 1}, {"geometry", 1},              {"qwindowtitle", 1},  {"title", 1},
    {"qwindowicon", 1},     {"icon", 1},                  {"session", 1},       {"reverse", 0},
    {"testability", 0},     {"qmljsdebugger", 1, true},   {"style", 1, true},   {"stylesheet", 1, true},
    {"widgetcount", 0},     {"display", 1},               {"name", 1},          {"visual", 1},
    {"sync", 0},            {"nograb", 0},                {"dograb", 0},
};

struct PlatformArgument
{
    PlatformOption option;
    // The value came with the name ("-style=fusion").
    bool joined = false;
};

// The platform's option `argument` names ("-name" or "--name", with or
// without "=value"); nothing when it names none.
std::optional<PlatformArgument> platformOptionOf(const QString &argument)
{
    if (!argument.startsWith(QLatin1Char('-')))
        return std::nullopt;
    QStringView name = QStringView(argument).mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    const bool joined = equals >= 0;
    if (joined)
        name = name.left(equals);
    for (const PlatformOption &option : PlatformOptions) {
        if (name == QLatin1String(option.name) && (!joined || option.values == 1))
            return PlatformArgument{option, joined};
    }
    return std::nullopt;
}

// Whether `argument` is an option rather than a value: anything that begins
// with "--", and every option this program or Qt knows ("-h", "-platform").
bool namesOption(const QString &argument)
{
    return argument.startsWith(QLatin1String("--")) || specOf(argument) || platformOptionOf(argument);
}

// Why `value`, given to `option`, is no value; empty when it is one.
QString valueFault(const QString &option, const QString &value)
{
    if (value.isEmpty())
        return QStringLiteral("option '%1' needs a value, not an empty one").arg(option);
    if (namesOption(value))
        return QStringLiteral("option '%1' needs a value, not the option '%2'").arg(option, value);
    return {};
}

// The port of --mqtt: a decimal number of a TCP port.
std::optional<int> portOf(const QString &value)
{
    bool ok = false;
    const int port = value.toInt(&ok, 10);
    if (!ok || port < 1 || port > 65535 || value != QString::number(port))
        return std::nullopt;
    return port;
}

} // namespace

CommandLineOptions CommandLineOptions::parse(const QStringList &arguments)
{
    CommandLineOptions options;
    const auto fail = [&options](const QString &text) {
        if (options.error.isEmpty())
            options.error = text;
    };
    const qsizetype count = arguments.size();
    // The values that follow the option at `at`; nothing (the fault kept, the
    // walk going on at the faulty value) when one is no value.
    const auto valuesAfter = [&](qsizetype at, int values) -> std::optional<QStringList> {
        for (qsizetype v = at + 1; v <= at + values; ++v) {
            const QString fault = valueFault(arguments.at(at), arguments.at(v));
            if (!fault.isEmpty()) {
                fail(fault);
                return std::nullopt;
            }
        }
        return arguments.mid(at + 1, values);
    };
    for (qsizetype i = 1; i < count; ++i) {
        const QString &argument = arguments.at(i);
        const OptionSpec *spec = specOf(argument);
        if (!spec) {
            if (const auto platform = platformOptionOf(argument)) {
                if (platform->joined && !platform->option.joinable) {
                    fail(QStringLiteral("option '%1': Qt reads its value only as the next argument ('%2 %3')")
                             .arg(argument, argument.section(QLatin1Char('='), 0, 0),
                                  argument.section(QLatin1Char('='), 1)));
                    continue;
                }
                if (platform->joined && argument.section(QLatin1Char('='), 1).isEmpty()) {
                    fail(valueFault(argument.section(QLatin1Char('='), 0, 0), QString()));
                    continue;
                }
                const int values = platform->joined ? 0 : platform->option.values;
                if (i + values >= count) {
                    fail(QStringLiteral("option '%1' needs %2 value(s)").arg(argument).arg(values));
                    i += values;
                } else if (valuesAfter(i, values)) {
                    i += values;
                }
                continue;
            }
            fail(argument.startsWith(QLatin1Char('-')) ? QStringLiteral("unknown option '%1'").arg(argument)
                                                       : QStringLiteral("unexpected argument '%1'").arg(argument));
            continue;
        }
        if (i + spec->values >= count) {
            fail(QStringLiteral("option '%1' needs %2 value(s): %3").arg(argument).arg(spec->values).arg(QLatin1String(spec->valueName)));
            continue;
        }
        const std::optional<QStringList> taken = valuesAfter(i, spec->values);
        if (!taken)
            continue;
        const QStringList &values = *taken;
        i += spec->values;
        const QString &name = spec->names.last();
        if (name == QLatin1String("use-http")) {
            options.useHttp = true;
        } else if (name == QLatin1String("ignore-ssl-error")) {
            options.ignoreSslError = true;
        } else if (name == QLatin1String("host")) {
            options.host = values.first();
        } else if (name == QLatin1String("mqtt")) {
            const std::optional<int> port = portOf(values.at(1));
            if (!port) {
                fail(QStringLiteral("option '%1' needs a port number (1-65535), not '%2'").arg(argument, values.at(1)));
                continue;
            }
            options.mqtt = Mqtt{values.at(0), *port, values.at(2), values.at(3)};
        } else if (name == QLatin1String("uuid")) {
            options.uuid = values.first();
        } else if (name == QLatin1String("help")) {
            options.help = true;
        } else if (name == QLatin1String("version")) {
            options.version = true;
        }
    }
    return options;
}

QString CommandLineOptions::helpText()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The packing-station terminal of a sales point."));
    for (const OptionSpec &spec : optionSpecs())
        parser.addOption(QCommandLineOption(spec.names, QLatin1String(spec.meaning), QLatin1String(spec.valueName)));
    return parser.helpText();
}
