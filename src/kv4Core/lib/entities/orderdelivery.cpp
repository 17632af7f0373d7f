/*
 * Names the table order_delivery and fills a delivery record from a row of a query, one column at
 * a time, so every field the object held before is overwritten.
 */
#include "orderdelivery.h"

#include "entities/rowvalue.h"

QString OrderDelivery::tableName() const { return QStringLiteral("order_delivery"); }

void OrderDelivery::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    uuid = rowValue(query, "uuid").toString();
    order_uuid = rowValue(query, "order_uuid").toString();
    // Column and member are spelled differently, so the string must follow the column; a value
    // that is not a number becomes 0.
    courier_arivment_at = rowValue(query, "arrivement_date").toULongLong();
    additional_phone_numbers = rowValue(query, "additional_phone_numbers").toString();
    client_name = rowValue(query, "client_name").toString();
    phone_number = rowValue(query, "phone_number").toString();
    pickup_code = rowValue(query, "pickup_code").toString();
    real_phone_number = rowValue(query, "real_phone_number").toString();
    created_at = rowValue(query, "created_at").toULongLong();
    updated_at = rowValue(query, "updated_at").toULongLong();
    deleted_at = rowValue(query, "deleted_at").toULongLong();
}
