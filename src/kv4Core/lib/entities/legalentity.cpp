#include "legalentity.h"

#include "entities/rowvalue.h"

QString LegalEntity::tableName() const { return QStringLiteral("legal_entity"); }

void LegalEntity::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    uuid = rowValue(query, "uuid").toString();
    parent_id = rowValue(query, "parent_id").toInt();
    type = rowValue(query, "type").toString();
    taxation = rowValue(query, "taxation").toString();
    name = rowValue(query, "name").toString();
    reverse_name = rowValue(query, "reverse_name").toString();
    inn = rowValue(query, "inn").toString();
    kpp = rowValue(query, "kpp").toString();
    legal_address = rowValue(query, "legal_address").toString();
    post_address = rowValue(query, "post_address").toString();
    created_at = rowValue(query, "created_at").toLongLong();
    updated_at = rowValue(query, "updated_at").toLongLong();
    deleted_at = rowValue(query, "deleted_at").toLongLong();
}
