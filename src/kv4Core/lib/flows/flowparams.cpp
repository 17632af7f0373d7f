#include "flowparams.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace FlowParams {

QString text(const QJsonObject &params, const char *key)
{
    return params.value(QLatin1String(key)).toString();
}

int whole(const QJsonObject &params, const char *key)
{
    return wholeValue(params.value(QLatin1String(key)));
}

int wholeValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (number != std::trunc(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return 0;
    return int(number);
}

qint64 seconds(const QJsonObject &params, const char *key)
{
    const QJsonValue value = params.value(QLatin1String(key));
    return value.isDouble() ? value.toInteger(0) : 0;
}

double number(const QJsonObject &params, const char *key)
{
    const QJsonValue value = params.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : 0.0;
}

} // namespace FlowParams
