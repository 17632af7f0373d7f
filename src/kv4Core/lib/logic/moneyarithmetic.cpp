#include "moneyarithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Wide = __int128;

// A decimal argument is scaled to millionths before any arithmetic.
constexpr qint64 DecimalScale = 1000000;
// Beyond this a scaled argument would not fit in 64 bits.
constexpr double MaxScaledArgument = 9.0e12;

// `value` in millionths, or nothing when it is not a finite number in range.
bool scaled(double value, qint64 *millionths)
{
    if (!std::isfinite(value) || std::fabs(value) > MaxScaledArgument)
        return false;
    *millionths = std::llround(value * double(DecimalScale));
    return true;
}

qint64 clamped(Wide value)
{
    if (value > Wide(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    if (value < Wide(std::numeric_limits<qint64>::min()))
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

// The floor of n / d for d > 0.
Wide floorDiv(Wide n, Wide d)
{
    const Wide q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// The ceiling of n / d for d > 0.
Wide ceilDiv(Wide n, Wide d)
{
    const Wide q = n / d;
    return (n % d != 0 && n > 0) ? q + 1 : q;
}

// A quantity of `price`, rounded by `divide` from millionths to units.
template <typename Divide>
qint64 product(qint64 price, double quantity, Divide divide)
{
    qint64 millionths = 0;
    if (!scaled(quantity, &millionths))
        return 0;
    return clamped(divide(Wide(price) * millionths, Wide(DecimalScale)));
}

// n / d rounded half away from zero, for d != 0.
Wide roundDiv(Wide n, Wide d)
{
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
}

// `amount` over `quantity` as n / d in millionths, or false when there is no quotient.
bool quotientTerms(qint64 amount, double quantity, Wide *n, Wide *d)
{
    qint64 millionths = 0;
    if (!scaled(quantity, &millionths) || millionths == 0)
        return false;
    *n = Wide(amount) * DecimalScale;
    *d = millionths;
    return true;
}

} // namespace

bool addAmount(qint64 *total, qint64 amount)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(*total, amount, &sum))
        return false;
    *total = sum;
    return true;
}

int clampedToInt(qint64 amount)
{
    return int(std::clamp<qint64>(amount, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool fitsInt(qint64 amount)
{
    return amount >= std::numeric_limits<int>::min() && amount <= std::numeric_limits<int>::max();
}

qint64 percentOf(double percent, qint64 amount)
{
    qint64 millionths = 0;
    if (!scaled(percent, &millionths))
        return 0;
    // The share in units of 1e-8: percent millionths times the amount, over 100.
    const Wide share = Wide(millionths) * amount;
    const Wide unit = Wide(DecimalScale) * 100;
    if (share < 0)
        return clamped(floorDiv(share, unit));
    return clamped(floorDiv(share + unit / 2, unit));
}

bool isExactQuantity(double quantity)
{
    qint64 millionths = 0;
    return scaled(quantity, &millionths);
}

qint64 ceilOfProduct(qint64 price, double quantity)
{
    return product(price, quantity, ceilDiv);
}

qint64 truncOfProduct(qint64 price, double quantity)
{
    return product(price, quantity, [](Wide n, Wide d) { return n / d; });
}

qint64 truncOfQuotient(qint64 amount, double quantity)
{
    Wide n = 0;
    Wide d = 0;
    return quotientTerms(amount, quantity, &n, &d) ? clamped(n / d) : 0;
}

qint64 roundedQuotient(qint64 amount, double quantity)
{
    Wide n = 0;
    Wide d = 0;
    return quotientTerms(amount, quantity, &n, &d) ? clamped(roundDiv(n, d)) : 0;
}

qint64 truncShare(qint64 whole, qint64 part, qint64 of)
{
    return of == 0 ? 0 : clamped(Wide(whole) * part / of);
}

qint64 roundedShare(qint64 whole, qint64 part, qint64 of)
{
    return of == 0 ? 0 : clamped(roundDiv(Wide(whole) * part, of));
}

double roundTo2Decimals(double value)
{
    return std::round(value * 100) / 100;
}

QString minorUnitsToText(qint64 amount)
{
    // The magnitude is taken unsigned, so the smallest amount has one too.
    const quint64 magnitude = amount < 0 ? 0 - quint64(amount) : quint64(amount);
    const QString cents = QString::number(magnitude % 100).rightJustified(2, QLatin1Char('0'));
    return (amount < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + QLatin1Char('.') + cents;
}

double minorUnitsToDouble(qint64 amount)
{
    return minorUnitsToText(amount).toDouble();
}
