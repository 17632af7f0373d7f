#pragma once

#include <QJsonObject>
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

    // The elements of the request's "modItems" array, in order; throws
    // TextException("Неверные данные", key) for a value the readers refuse.
    static QList<ModifierRequest> read(const QJsonObject &modItems);
};
