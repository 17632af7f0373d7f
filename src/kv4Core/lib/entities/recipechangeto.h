#pragma once

#include "entities/baseentity.h"

#include <QString>

// One option of a recipe change; it has no uuid. A NULL is_active reads as active.
class RecipeChangeTo : public BaseEntity
{
public:
    int id = 0;
    int price = 0;
    int recipe_change_id = 0;
    int nomenclature_id = 0;
    int nomenclature_recipe_id = 0;
    double step_quantity = 0;
    int step_max = 0;
    int step_min = 0;
    bool is_sub_free = false;
    bool is_active = true;
    int sort_position = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
