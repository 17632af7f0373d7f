/*
 * Holds a recipe read from the database as plain members, with no setters and no marking of
 * changes.
 */
#pragma once

#include "entities/baseentity.h"

#include <QString>

// One recipe of a nomenclature item.
class Recipe : public BaseEntity
{
public:
    int id = 0;
    QString uuid;
    QString name;
    int recipe_size_id = 0;
    int nomenclature_id = 0;
    bool is_default = false;
    int price = 0;
    double quantity = 0;
    double active_from = 0;
    double active_to = 0;
    double quantity_in = 0;
    double min_quantity_in = 0;
    double step_quantity_in = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
    QString process_description;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    // 0 is both the starting id and what toInt gives for a NULL, so a recipe never filled from a
    // row is not valid.
    bool isValid() const override { return id != 0; }
};
