/*
 * Fills a Table from a query row, column by column through rowValue(). A missing or NULL column
 * becomes zero or empty text, and an id of 0 makes isValid() false.
 */
#include "table.h"

#include "entities/rowvalue.h"

QString Table::tableName() const { return QStringLiteral("table"); }

void Table::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    uuid = rowValue(query, "uuid").toString();
    hall_uuid = rowValue(query, "hall_uuid").toString();
    name = rowValue(query, "name").toString();
    x = rowValue(query, "x").toDouble();
    y = rowValue(query, "y").toDouble();
    width = rowValue(query, "width").toDouble();
    height = rowValue(query, "height").toDouble();
    shape = rowValue(query, "shape").toString();
    max_guests = rowValue(query, "max_guests").toInt();
}
