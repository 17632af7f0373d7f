#pragma once

#include <QString>

// How a sale is kind-checked across the view queries.
namespace SaleKinds {

// Poured from a keg: the sale kinds "keg_alcohol" and "keg_non_alcohol".
inline bool isKeg(const QString &saleSpecification)
{
    return saleSpecification == QLatin1String("keg_alcohol") || saleSpecification == QLatin1String("keg_non_alcohol");
}

// Goods that carry a marking code: payment-object codes 31 and 33.
inline bool isMarked(int systemCode)
{
    return systemCode == 31 || systemCode == 33;
}

} // namespace SaleKinds
