/*
 * Fills an ingredient line of a recipe from the row a query stands on, each value found by its
 * column name.
 */
#include "recipeitem.h"

#include "entities/rowvalue.h"

QString RecipeItem::tableName() const { return QStringLiteral("recipe_item"); }

// The caller moves the query to the row first. No member keeps an earlier value: a NULL becomes 0,
// false or an empty text, so a reused object holds nothing of the row before.
void RecipeItem::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    recipe_id = rowValue(query, "recipe_id").toInt();
    nomenclature_id = rowValue(query, "nomenclature_id").toInt();
    nomenclature_recipe_id = rowValue(query, "nomenclature_recipe_id").toInt();
    can_modified = rowValue(query, "can_modified").toBool();
    quantity_writeoff = rowValue(query, "quantity_writeoff").toDouble();
    quantity_gross = rowValue(query, "quantity_gross").toDouble();
    quantity_net = rowValue(query, "quantity_net").toDouble();
    cold_percent = rowValue(query, "cold_percent").toDouble();
    hot_percent = rowValue(query, "hot_percent").toDouble();
    quantity = rowValue(query, "quantity").toDouble();
    prepare_description = rowValue(query, "prepare_description").toString();
    min_quantity = rowValue(query, "min_quantity").toDouble();
    // A NULL limit reads as 0, so after reading, it cannot be told from a stored 0.
    max_quantity = rowValue(query, "max_quantity").toDouble();
    can_remove = rowValue(query, "can_remove").toBool();
    created_at = rowValue(query, "created_at").toLongLong();
    updated_at = rowValue(query, "updated_at").toLongLong();
    deleted_at = rowValue(query, "deleted_at").toLongLong();
}
