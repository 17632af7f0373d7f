#include "barcode.h"

#include "entities/rowvalue.h"

QString Barcode::tableName() const { return QStringLiteral("barcode"); }

void Barcode::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    menu_id = rowValue(query, "menu_id").toInt();
    barcode = rowValue(query, "barcode").toByteArray();
    recipe_uuid = rowValue(query, "recipe_uuid").toString();
    created_at = rowValue(query, "created_at").toULongLong();
    updated_at = rowValue(query, "updated_at").toULongLong();
    deleted_at = rowValue(query, "deleted_at").toULongLong();
}
