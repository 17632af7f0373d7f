/*
 * Fills a recipe change from the current row of a query, which the caller has already placed on
 * that row.
 */
#include "recipechange.h"

#include "entities/rowvalue.h"

QString RecipeChange::tableName() const { return QStringLiteral("recipe_change"); }

void RecipeChange::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    uuid = rowValue(query, "uuid").toString();
    name = rowValue(query, "name").toString();
    recipe_change_group_id = rowValue(query, "recipe_change_group_id").toInt();
    nomenclature_id = rowValue(query, "nomenclature_id").toInt();
    nomenclature_recipe_id = rowValue(query, "nomenclature_recipe_id").toInt();
    is_required = rowValue(query, "is_required").toBool();
    is_multiple = rowValue(query, "is_multiple").toBool();
    // NULL counts as true here, matching the member's starting value. A plain toBool, as used for
    // is_required and is_multiple, would turn a NULL into false and make the change inactive.
    is_active = nullAsTrue(rowValue(query, "is_active"));
    type = rowValue(query, "type").toString();
    max_steps = rowValue(query, "max_steps").toInt();
    sort_position = rowValue(query, "sort_position").toInt();
    created_at = rowValue(query, "created_at").toLongLong();
    updated_at = rowValue(query, "updated_at").toLongLong();
    deleted_at = rowValue(query, "deleted_at").toLongLong();
}
