/*
 * Names the table payment_type and fills a payment type from a query row, replacing every field,
 * so the defaults in the class hold only for an object that was never loaded.
 */
#include "paymenttype.h"

#include "entities/rowvalue.h"

QString PaymentType::tableName() const { return QStringLiteral("payment_type"); }

void PaymentType::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    type = rowValue(query, "type").toString();
    name = rowValue(query, "name").toString();
    // An empty value converts to false here, although the member starts as true.
    is_active = rowValue(query, "is_active").toBool();
    is_fiscal = rowValue(query, "is_fiscal").toBool();
    icon = rowValue(query, "icon").toString();
    image = rowValue(query, "image").toString();
    created_at = rowValue(query, "created_at").toLongLong();
    updated_at = rowValue(query, "updated_at").toLongLong();
    deleted_at = rowValue(query, "deleted_at").toLongLong();
}
