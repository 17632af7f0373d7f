/*
 * Maps one row of the hall table onto the fields by column name.
 */
#include "hall.h"

#include "entities/rowvalue.h"

QString Hall::tableName() const { return QStringLiteral("hall"); }

void Hall::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    uuid = rowValue(query, "uuid").toString();
    name = rowValue(query, "name").toString();
}
