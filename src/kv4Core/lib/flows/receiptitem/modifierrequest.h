#pragma once

#include <QJsonValue>
#include <QList>

// One modifier a line is to have, as a "mod_items" request names it: its
// money and quantities read by the strict readers of FlowParams.
struct ModifierRequest
{
    double quantity = 0;
    int price = 0;
    double stepQuantity = 0;
    int optionId = 0;
    bool isRemoved = false;
    int removedRecipeId = 0;
    int removedNomenclatureId = 0;

    // The elements of the request's "modItems" array, in order (none when
    // `modItems` is missing); throws TextException("Неверные данные", key)
    // for a value the readers refuse: "mod_items" not an object, "modItems"
    // not an array of objects, a modifier that adds without naming its option
    // ("recipeChangeToId" an id from 1), "isRemoved" not a boolean.
    static QList<ModifierRequest> read(const QJsonValue &modItems);
    // The same, as the check of a request's key.
    static void check(const QJsonValue &modItems, const char *key);
};
