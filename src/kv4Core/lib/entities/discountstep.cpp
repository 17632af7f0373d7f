/*
 * Maps one row of the discount_step table onto the fields by column name. Null numbers convert to
 * 0, and the caller moves the query from step to step.
 */
#include "discountstep.h"

#include "entities/rowvalue.h"

QString DiscountStep::tableName() const { return QStringLiteral("discount_step"); }

void DiscountStep::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    discount_id = rowValue(query, "discount_id").toInt();
    step = rowValue(query, "step").toInt();
    percent = rowValue(query, "percent").toInt();
    up_amount = rowValue(query, "up_amount").toInt();
    created_at = rowValue(query, "created_at").toLongLong();
    updated_at = rowValue(query, "updated_at").toLongLong();
}
