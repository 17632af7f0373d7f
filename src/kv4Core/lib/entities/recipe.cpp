/*
 * Fills a recipe from the current row of a query, looking each value up by its column name.
 */
#include "recipe.h"

#include "entities/rowvalue.h"

QString Recipe::tableName() const { return QStringLiteral("recipe"); }

// The query must already stand on a row, as nothing here moves it. Each member is assigned, so a
// NULL price resets an old one to 0.
void Recipe::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    uuid = rowValue(query, "uuid").toString();
    name = rowValue(query, "name").toString();
    recipe_size_id = rowValue(query, "recipe_size_id").toInt();
    nomenclature_id = rowValue(query, "nomenclature_id").toInt();
    // For a text value, toBool gives false for an empty text, "0" and "false", and true for other
    // text.
    is_default = rowValue(query, "is_default").toBool();
    price = rowValue(query, "price").toInt();
    quantity = rowValue(query, "quantity").toDouble();
    active_from = rowValue(query, "active_from").toDouble();
    active_to = rowValue(query, "active_to").toDouble();
    quantity_in = rowValue(query, "quantity_in").toDouble();
    min_quantity_in = rowValue(query, "min_quantity_in").toDouble();
    step_quantity_in = rowValue(query, "step_quantity_in").toDouble();
    created_at = rowValue(query, "created_at").toLongLong();
    updated_at = rowValue(query, "updated_at").toLongLong();
    deleted_at = rowValue(query, "deleted_at").toLongLong();
    process_description = rowValue(query, "process_description").toString();
}
