/*
 * Turns the "mod_items" JSON of a request into typed modifiers, throwing at the first malformed
 * value with its key as the reason. `read` descends through `part`, which passes a missing key on
 * as undefined, so an absent array ends as an empty list. `check` runs the same parse only for its
 * exceptions.
 */
#include "modifierrequest.h"

#include "flows/flowparams.h"

#include "shared/textexception.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

namespace {

[[noreturn]] void refuseModifier(const char *key)
{
    throw TextException(QCoreApplication::translate("FlowParams", "Неверные данные"), QString::fromLatin1(key));
}

// An object under `key` of `holder`, or nothing when the key is missing.
QJsonValue part(const QJsonValue &holder, const char *key, bool (QJsonValue::*is)() const)
{
    if (holder.isUndefined())
        return holder;
    const QJsonValue value = holder.toObject().value(QLatin1String(key));
    if (!value.isUndefined() && !(value.*is)())
        refuseModifier(key);
    return value;
}

} // namespace

QList<ModifierRequest> ModifierRequest::read(const QJsonValue &modItems)
{
    using namespace FlowParams;
    // Must come before `part`: `toObject` turns a number or null into an empty object, so a bad
    // "mod_items" would pass as one without modifiers.
    if (!modItems.isUndefined() && !modItems.isObject())
        refuseModifier("mod_items");
    QList<ModifierRequest> requests;
    for (const QJsonValue &value : part(modItems, "modItems", &QJsonValue::isArray).toArray()) {
        if (!value.isObject())
            refuseModifier("modItems");
        const QJsonObject element = value.toObject();
        ModifierRequest request;
        request.quantity = FlowParams::quantity(element, "qty", Need::Optional);
        request.price = FlowParams::money(element, "price", Need::Optional);
        request.stepQuantity = FlowParams::quantity(element, "stepQuantity", Need::Optional);
        // Read before the option id, because it decides whether that id is required. A missing
        // flag counts as false, so the modifier adds.
        const QJsonValue removed = element.value(QLatin1String("isRemoved"));
        if (!removed.isUndefined() && !removed.isBool())
            refuseModifier("isRemoved");
        request.isRemoved = removed.toBool();
        // A modifier that adds is charged for its option: it names one.
        request.optionId = FlowParams::id(element, "recipeChangeToId", request.isRemoved ? Need::Optional : Need::Required);
        // An id of 0 names no option, so it is refused for an adding modifier even if the reader
        // returned it.
        if (!request.isRemoved && request.optionId == 0)
            refuseModifier("recipeChangeToId");
        request.removedRecipeId = FlowParams::id(element, "remove_nomenclature_recipe_id");
        request.removedNomenclatureId = FlowParams::id(element, "remove_nomenclature_id");
        requests << request;
    }
    return requests;
}

void ModifierRequest::check(const QJsonValue &modItems, const char *)
{
    read(modItems);
}
