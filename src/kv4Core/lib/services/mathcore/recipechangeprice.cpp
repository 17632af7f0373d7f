#include "recipechangeprice.h"

#include "logic/moneyarithmetic.h"

RecipeChangePrice recipeChangePrice(const RecipeChangeFlags &flags, int optionPrice, double rowQuantity,
                                    double itemQuantity)
{
    if (flags.is_sub_free && rowQuantity < 0)
        return {0, 0, true};
    // An option of a "change" group is priced per unit of the line.
    const qint64 price = flags.is_change ? truncOfProduct(optionPrice, itemQuantity) : optionPrice;
    return {price, truncOfProduct(price, rowQuantity), false};
}
