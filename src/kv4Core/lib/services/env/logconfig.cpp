/*
 * Reads the log settings from JSON, filling in absent or wrongly typed values, and writes all four
 * back.
 */
#include "logconfig.h"

// The enabled flag stays true unless the document holds an explicit false.
LogConfig::LogConfig(const QJsonObject &json)
    : enabled(json.value(QLatin1String("enabled")).toBool(true)),
      push_lvl(json.value(QLatin1String("push_lvl")).toInt(2)),
      period_push_ms(json.value(QLatin1String("period_push_ms")).toInt(0)),
      url(json.value(QLatin1String("url")).toString())
{
}

QJsonObject LogConfig::toJson() const
{
    return {
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("push_lvl"), push_lvl},
        {QStringLiteral("period_push_ms"), period_push_ms},
        {QStringLiteral("url"), url},
    };
}
