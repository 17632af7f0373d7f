#include "servicemenusettings.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <cmath>

namespace {

bool isPushLevel(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double level = value.toDouble();
    return std::floor(level) == level && level >= ServiceMenuSettings::LowestPushLevel
        && level <= ServiceMenuSettings::HighestPushLevel;
}

bool isValid(const QString &key, const QJsonValue &value)
{
    if (key == QLatin1String("useHttps") || key == QLatin1String("ignoreSslError"))
        return value.isBool();
    if (key == QLatin1String("lvlPushLog"))
        return isPushLevel(value);
    return false;
}

} // namespace

QString ServiceMenuSettings::refusal(const QJsonObject &values)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!isValid(it.key(), it.value()))
            return QCoreApplication::translate("ServiceMenuSettings", "Недопустимое значение настройки «%1»")
                .arg(it.key().left(64));
    }
    return {};
}
