#include "commandlineoptions.h"

CommandLineOptions CommandLineOptions::parse(const QStringList &arguments)
{
    CommandLineOptions options;
    const qsizetype count = arguments.size();
    qsizetype i = 1;
    // True when `values` arguments follow position i.
    const auto has = [&](qsizetype values) { return i + values < count; };
    while (i < count) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--use-http")) {
            options.useHttp = true;
        } else if (argument == QLatin1String("--ignore-ssl-error")) {
            options.ignoreSslError = true;
        } else if ((argument == QLatin1String("--host") || argument == QLatin1String("-h")) && has(1)) {
            options.host = arguments.at(++i);
        } else if (argument == QLatin1String("--mqtt") && has(4)) {
            Mqtt mqtt;
            mqtt.host = arguments.at(i + 1);
            bool ok = false;
            mqtt.port = arguments.at(i + 2).toInt(&ok, 10);
            if (!ok)
                mqtt.port = 0;
            mqtt.login = arguments.at(i + 3);
            mqtt.password = arguments.at(i + 4);
            options.mqtt = mqtt;
            i += 4;
        } else if (argument == QLatin1String("--uuid") && has(1)) {
            options.uuid = arguments.at(++i);
        }
        ++i;
    }
    return options;
}
