#include "nomenclature.h"

#include "entities/rowvalue.h"

QString Nomenclature::tableName() const { return QStringLiteral("nomenclature"); }

void Nomenclature::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    uuid = rowValue(query, "uuid").toString();
    category_id = rowValue(query, "category_id").toInt();
    name = rowValue(query, "name").toString();
    type = rowValue(query, "type").toString();
    default_quantity_gross = rowValue(query, "default_quantity_gross").toInt();
    default_quantity_net = rowValue(query, "default_quantity_net").toInt();
    default_quantity = rowValue(query, "default_quantity").toInt();
    default_quantity_writeoff = rowValue(query, "default_quantity_writeoff").toInt();
    default_cold_percent = rowValue(query, "default_cold_percent").toInt();
    default_hot_percent = rowValue(query, "default_hot_percent").toInt();
    description = rowValue(query, "description").toString();
    compound = rowValue(query, "compound").toString();
    allergens = rowValue(query, "allergens").toString();
    carbohydrate = rowValue(query, "carbohydrate").toDouble();
    fat = rowValue(query, "fat").toDouble();
    protein = rowValue(query, "protein").toDouble();
    kilocalories = rowValue(query, "kilocalories").toDouble();
    created_at = rowValue(query, "created_at").toLongLong();
    updated_at = rowValue(query, "updated_at").toLongLong();
    deleted_at = rowValue(query, "deleted_at").toLongLong();
    image = rowValue(query, "image").toString();
    measurement = rowValue(query, "measurement").toString();
    measurement_code = rowValue(query, "measurement_code").toString();
    sale_specification = rowValue(query, "sale_specification").toString();
}

bool Nomenclature::isKeg() const
{
    return sale_specification == QLatin1String("keg_alcohol") || sale_specification == QLatin1String("keg_non_alcohol");
}

bool Nomenclature::isAlcohol() const
{
    return sale_specification == QLatin1String("keg_alcohol") || isStrongAlcohol() || isLightAlcohol();
}

bool Nomenclature::isLightAlcohol() const { return sale_specification == QLatin1String("light_alcohol"); }

bool Nomenclature::isStrongAlcohol() const { return sale_specification == QLatin1String("strong_alcohol"); }
