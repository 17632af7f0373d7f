/*
 * Reads an array of terminals into a list and writes them as an object keyed by terminal id, so
 * the two JSON forms differ.
 */
#include "pointterminalconfig.h"

PointTerminalConfig::PointTerminalConfig(const QJsonArray &json)
{
    for (const QJsonValue &element : json) {
        const QJsonObject object = element.toObject();
        // An element that is not an object is still added, with id -1 and empty texts.
        terminals.append({object.value(QLatin1String("terminal_user_id")).toInt(-1),
                          object.value(QLatin1String("type")).toString(),
                          object.value(QLatin1String("name")).toString()});
    }
}

QJsonObject PointTerminalConfig::toJson() const
{
    QJsonObject json;
    for (const PointTerminal &terminal : terminals) {
        // Terminals sharing an id leave one entry, the last.
        json.insert(QString::number(terminal.terminal_user_id),
                    QJsonObject{{QStringLiteral("terminal_user_id"), terminal.terminal_user_id},
                                {QStringLiteral("type"), terminal.type},
                                {QStringLiteral("name"), terminal.name}});
    }
    return json;
}
