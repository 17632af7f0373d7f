/*
 * Names the department table and copies the columns of the query's row into the fields by name;
 * the query is not advanced here.
 */
#include "department.h"

#include "entities/rowvalue.h"

QString Department::tableName() const { return QStringLiteral("department"); }

void Department::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    name = rowValue(query, "name").toString();
    created_at = rowValue(query, "created_at").toLongLong();
    updated_at = rowValue(query, "updated_at").toLongLong();
    deleted_at = rowValue(query, "deleted_at").toLongLong();
}
