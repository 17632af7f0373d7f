#pragma once

#include <QtGlobal>

class ReceiptItem;

// The price and amount of one receipt line.
struct PriceTotal
{
    qint64 price = 0; // one unit, modifiers spread over the quantity
    qint64 total = 0; // the whole line, modifiers included
};

// The price inputs of one receipt line.
class ItemPrice
{
public:
    ItemPrice() = default;
    ItemPrice(int menuPrice, int recipePrice, double quantity)
        : menu_price(menuPrice), recipe_price(recipePrice), quantity(quantity)
    {
    }
    explicit ItemPrice(const ReceiptItem &item);

    // The unit price and the line total with `changesTotal`, the sum of the
    // totals of the line's live recipe changes. The unit price is the base
    // plus the changes spread over the quantity, rounded toward zero; the
    // total is the base amount rounded up to a whole minor unit (exactly:
    // 100 x 1.1 gives 110) plus the changes. A quantity of 0 (or one that is
    // not a number) gives the base as the price and the changes as the total.
    // Both exact: the caller refuses what its int fields cannot hold.
    PriceTotal priceAndTotal(qint64 changesTotal) const;

    int menu_price = 0;   // one unit of the menu position
    int recipe_price = 0; // surcharge of one unit for the chosen recipe
    double quantity = 1.0;
};
