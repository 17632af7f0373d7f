#pragma once

#include "entities/baseentity.h"

#include <QString>

// One item of nomenclature: the goods or dish behind menu items, recipes and recipe lines.
class Nomenclature : public BaseEntity
{
public:
    int id = 0;
    QString uuid;
    int category_id = 0;
    QString name;
    QString type;
    int default_quantity_gross = 0;
    int default_quantity_net = 0;
    int default_quantity = 0;
    int default_quantity_writeoff = 0;
    int default_cold_percent = 0;
    int default_hot_percent = 0;
    QString description;
    QString compound;
    QString allergens;
    double carbohydrate = 0;
    double fat = 0;
    double protein = 0;
    double kilocalories = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
    QString image;
    QString measurement;
    QString measurement_code;
    QString sale_specification;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }

    // Tests of sale_specification (case-sensitive).
    bool isKeg() const;
    bool isAlcohol() const;
    bool isLightAlcohol() const;
    bool isStrongAlcohol() const;
};
