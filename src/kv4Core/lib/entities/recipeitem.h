/*
 * Holds an ingredient line as plain members that are filled from a row and checked by id.
 */
#pragma once

#include "entities/baseentity.h"

#include <QString>

// One ingredient line of a recipe.
class RecipeItem : public BaseEntity
{
public:
    int id = 0;
    int recipe_id = 0;
    int nomenclature_id = 0;
    int nomenclature_recipe_id = 0;
    bool can_modified = false;
    double quantity_writeoff = 0;
    double quantity_gross = 0;
    double quantity_net = 0;
    double cold_percent = 0;
    double hot_percent = 0;
    double quantity = 0;
    QString prepare_description;
    double min_quantity = 0;
    double max_quantity = 0;
    bool can_remove = false;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    // The id alone decides; a line whose recipe_id or nomenclature_id is 0 still counts as valid.
    bool isValid() const override { return id != 0; }
};
