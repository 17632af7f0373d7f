/*
 * Maps one row of the kkt_payment_object table onto the fields by column name. The times are read
 * with toULongLong because their fields are unsigned.
 */
#include "kktpaymentobject.h"

#include "entities/rowvalue.h"

QString KktPaymentObject::tableName() const { return QStringLiteral("kkt_payment_object"); }

void KktPaymentObject::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    system_code = rowValue(query, "system_code").toInt();
    system_name = rowValue(query, "system_name").toString();
    name = rowValue(query, "name").toString();
    created_at = rowValue(query, "created_at").toULongLong();
    updated_at = rowValue(query, "updated_at").toULongLong();
}
