/*
 * Fills an option of a recipe change from the row a query stands on, by column name.
 */
#include "recipechangeto.h"

#include "entities/rowvalue.h"

QString RecipeChangeTo::tableName() const { return QStringLiteral("recipe_change_to"); }

void RecipeChangeTo::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    price = rowValue(query, "price").toInt();
    recipe_change_id = rowValue(query, "recipe_change_id").toInt();
    nomenclature_id = rowValue(query, "nomenclature_id").toInt();
    nomenclature_recipe_id = rowValue(query, "nomenclature_recipe_id").toInt();
    // The step's size is read as a double and keeps a fraction such as 0.5, while step_max and
    // step_min are whole numbers.
    step_quantity = rowValue(query, "step_quantity").toDouble();
    step_max = rowValue(query, "step_max").toInt();
    step_min = rowValue(query, "step_min").toInt();
    is_sub_free = rowValue(query, "is_sub_free").toBool();
    // Here NULL means active; is_sub_free above goes through toBool, where NULL means false.
    is_active = nullAsTrue(rowValue(query, "is_active"));
    sort_position = rowValue(query, "sort_position").toInt();
    created_at = rowValue(query, "created_at").toLongLong();
    updated_at = rowValue(query, "updated_at").toLongLong();
    deleted_at = rowValue(query, "deleted_at").toLongLong();
}
