#pragma once

#include <QString>

// The marking barcode chosen for a menu item and the quantity left for it at
// the item's legal entity.
struct TruesignGtin
{
    QString gtin;
    double remain_quantity = 0.0;
};
