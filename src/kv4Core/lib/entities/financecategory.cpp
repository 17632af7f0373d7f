/*
 * Maps one row of the finance_category table onto the fields by column name, converting each value
 * to the field's type and leaving the query where it stands.
 */
#include "financecategory.h"

#include "entities/rowvalue.h"

QString FinanceCategory::tableName() const { return QStringLiteral("finance_category"); }

void FinanceCategory::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    // A null value converts to 0, so a category without a parent has parent_id 0.
    parent_id = rowValue(query, "parent_id").toInt();
    name = rowValue(query, "name").toString();
    is_active = rowValue(query, "is_active").toBool();
    allow_replenishment = rowValue(query, "allow_replenishment").toBool();
    allow_expense = rowValue(query, "allow_expense").toBool();
    allow_transfer = rowValue(query, "allow_transfer").toBool();
    created_at = rowValue(query, "created_at").toLongLong();
    updated_at = rowValue(query, "updated_at").toLongLong();
    deleted_at = rowValue(query, "deleted_at").toLongLong();
}
