#pragma once

#include <QtGlobal>

// What the price of a chosen recipe change option depends on.
struct RecipeChangeFlags
{
    bool is_change = false;   // the option's group is of type "change": priced per unit of the line
    bool is_sub_free = false; // removing this ingredient costs nothing
};

// The price of one recipe change row.
struct RecipeChangePrice
{
    qint64 price = 0; // exact: the caller refuses what its int fields cannot hold
    qint64 total = 0;
    bool free_removal = false; // a free removal: the caller clears the row's discounts too
};

// The price of one recipe change row: `optionPrice` for the option, `rowQuantity`
// of it (negative for a removed ingredient) on a line of `itemQuantity`.
RecipeChangePrice recipeChangePrice(const RecipeChangeFlags &flags, int optionPrice, double rowQuantity,
                                    double itemQuantity);
