/*
 * Names the table order_status and fills a status entry from a query row, replacing every field;
 * an id that converts to 0 leaves the entry invalid.
 */
#include "orderstatus.h"

#include "entities/rowvalue.h"

QString OrderStatus::tableName() const { return QStringLiteral("order_status"); }

void OrderStatus::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    name = rowValue(query, "name").toString();
    title = rowValue(query, "title").toString();
    color = rowValue(query, "color").toString();
    is_active = rowValue(query, "is_active").toBool();
    created_at = rowValue(query, "created_at").toULongLong();
    updated_at = rowValue(query, "updated_at").toULongLong();
}
