/*
 * Ties a write-off reason to its table and fills it from the current row of a query; the load
 * assigns every field, so none of the header's defaults is left after it.
 */
#include "warehousewriteoffreason.h"

#include "entities/rowvalue.h"

QString WarehouseWriteoffReason::tableName() const { return QStringLiteral("warehouse_writeoff_reason"); }

void WarehouseWriteoffReason::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    uuid = rowValue(query, "uuid").toString();
    name = rowValue(query, "name").toString();
    for_writeoff = rowValue(query, "for_writeoff").toBool();
    for_receipt_item = rowValue(query, "for_receipt_item").toBool();
    created_at = rowValue(query, "created_at").toLongLong();
    updated_at = rowValue(query, "updated_at").toLongLong();
    deleted_at = rowValue(query, "deleted_at").toLongLong();
}
