#include "flowparams.h"

#include "logic/moneyarithmetic.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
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

namespace {

[[noreturn]] void refuseValue(const char *key)
{
    throw TextException(QCoreApplication::translate("FlowParams", "Неверные данные"), QString::fromLatin1(key));
}

// The finite number under `key` (0 for an optional key that is missing), of
// the admitted sign; refused otherwise.
double finiteNumber(const QJsonObject &params, const char *key, Need need, Sign sign)
{
    const QJsonValue value = params.value(QLatin1String(key));
    if (value.isUndefined() && need == Need::Optional)
        return 0.0;
    if (!value.isDouble())
        refuseValue(key);
    const double number = value.toDouble();
    if (!std::isfinite(number) || (sign == Sign::NonNegative && number < 0))
        refuseValue(key);
    return number;
}

} // namespace

int money(const QJsonObject &params, const char *key, Need need, Sign sign)
{
    const double number = finiteNumber(params, key, need, sign);
    if (number != std::trunc(number) || std::fabs(number) > std::numeric_limits<int>::max())
        refuseValue(key);
    return int(number);
}

int percent(const QJsonObject &params, const char *key, Need need, Sign sign)
{
    // Truncated from six decimals, so 0.29 % is 29 hundredths, not 28.
    const double number = std::clamp(finiteNumber(params, key, need, sign), -100.0, 100.0);
    return int(std::llround(number * 1e6) / 10000);
}

double quantity(const QJsonObject &params, const char *key, Need need, Sign sign)
{
    const double number = finiteNumber(params, key, need, sign);
    if (!isExactQuantity(number) || (number != 0 && std::llround(number * 1e6) == 0))
        refuseValue(key);
    return number;
}

namespace {

// A whole number from 0 to `most` under `key`; `allowText` admits it written in decimal digits.
qint64 wholeInRange(const QJsonObject &params, const char *key, Need need, qint64 most, bool allowText)
{
    const QJsonValue value = params.value(QLatin1String(key));
    if (value.isUndefined() && need == Need::Optional)
        return 0;
    if (allowText && value.isString()) {
        const QString text = value.toString();
        bool ok = false;
        const qint64 number = text.toLongLong(&ok, 10);
        const bool digits = !text.isEmpty()
                            && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
        if (!ok || !digits || number > most)
            refuseValue(key);
        return number;
    }
    if (!value.isDouble())
        refuseValue(key);
    // A number written without a fraction arrives as a 64-bit integer, exactly.
    const double number = value.toDouble();
    const qint64 whole = value.toInteger(-1);
    if (!std::isfinite(number) || number != std::trunc(number) || whole < 0 || whole > most
        || double(whole) != number)
        refuseValue(key);
    return whole;
}

} // namespace

int id(const QJsonObject &params, const char *key, Need need)
{
    return int(wholeInRange(params, key, need, std::numeric_limits<int>::max(), false));
}

int count(const QJsonObject &params, const char *key, Need need, TextForm textForm)
{
    return int(wholeInRange(params, key, need, std::numeric_limits<int>::max(), textForm == TextForm::Admitted));
}

qint64 time(const QJsonObject &params, const char *key, Need need)
{
    // 9999-12-31 23:59:59 UTC.
    constexpr qint64 lastSecond = 253402300799;
    return wholeInRange(params, key, need, lastSecond, false);
}

QString uuid(const QJsonObject &params, const char *key, Need need)
{
    const QJsonValue value = params.value(QLatin1String(key));
    if (value.isUndefined() && need == Need::Optional)
        return QString();
    if (!value.isString() || (need == Need::Required && value.toString().isEmpty()))
        refuseValue(key);
    return value.toString();
}

QList<QString> uuids(const QJsonObject &params, const char *key)
{
    const QJsonValue value = params.value(QLatin1String(key));
    if (value.isUndefined())
        return {};
    if (!value.isArray())
        refuseValue(key);
    QList<QString> out;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString() || element.toString().isEmpty())
            refuseValue(key);
        out << element.toString();
    }
    return out;
}

} // namespace FlowParams
