#include "modifierrequest.h"

#include "flows/flowparams.h"

#include <QJsonArray>

QList<ModifierRequest> ModifierRequest::read(const QJsonObject &modItems)
{
    using namespace FlowParams;
    QList<ModifierRequest> requests;
    for (const QJsonValue &value : modItems.value(QLatin1String("modItems")).toArray()) {
        const QJsonObject element = value.toObject();
        ModifierRequest request;
        request.quantity = FlowParams::quantity(element, "qty", Need::Optional);
        request.price = FlowParams::money(element, "price", Need::Optional);
        request.stepQuantity = FlowParams::quantity(element, "stepQuantity", Need::Optional);
        request.optionId = wholeValue(element.value(QLatin1String("recipeChangeToId")));
        request.isRemoved = element.value(QLatin1String("isRemoved")).toBool();
        request.removedRecipeId = wholeValue(element.value(QLatin1String("remove_nomenclature_recipe_id")));
        request.removedNomenclatureId = wholeValue(element.value(QLatin1String("remove_nomenclature_id")));
        requests << request;
    }
    return requests;
}
