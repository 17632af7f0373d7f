#include "keg.h"

#include <algorithm>
#include <cmath>

QString Keg::tableName() const { return QStringLiteral("keg"); }

qint64 Keg::millilitres(double litres)
{
    const double ml = std::round(litres * 1000);
    if (std::isnan(ml))
        return 0;
    // Beyond 2^53 millilitres a double has no whole units left; no keg is that large.
    constexpr double limit = 9007199254740992.0;
    return qint64(std::clamp(ml, -limit, limit));
}

bool Keg::holds(double volume) const
{
    return millilitres(used_quantity) + millilitres(volume) <= millilitres(quantity);
}

double Keg::usedWith(double volume) const
{
    return double(millilitres(used_quantity) + millilitres(volume)) / 1000;
}

double Keg::toMillilitre(double litres)
{
    return double(millilitres(litres)) / 1000;
}
