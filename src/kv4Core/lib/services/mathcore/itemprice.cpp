#include "itemprice.h"

#include "entities/receiptitem.h"
#include "logic/moneyarithmetic.h"

ItemPrice::ItemPrice(const ReceiptItem &item)
    : menu_price(item.menu_price), recipe_price(item.recipe_price), quantity(item.quantity)
{
}

PriceTotal ItemPrice::priceAndTotal(qint64 changesTotal) const
{
    const qint64 base = qint64(menu_price) + recipe_price;
    // No quantity (or none that is a number) has no per-unit share of the changes.
    return {base + truncOfQuotient(changesTotal, quantity), ceilOfProduct(base, quantity) + changesTotal};
}
