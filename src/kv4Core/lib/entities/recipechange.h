#pragma once

#include "entities/baseentity.h"

#include <QString>

// One group of recipe changes (a modifier group). A NULL is_active reads as active.
class RecipeChange : public BaseEntity
{
public:
    int id = 0;
    QString uuid;
    QString name;
    int recipe_change_group_id = 0;
    int nomenclature_id = 0;
    int nomenclature_recipe_id = 0;
    bool is_required = false;
    bool is_multiple = false;
    bool is_active = true;
    QString type;
    int max_steps = 0;
    int sort_position = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
