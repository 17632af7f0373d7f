#include "menucategories.h"

#include "entities/rowvalue.h"

QString MenuCategories::tableName() const { return QStringLiteral("menu_category"); }

void MenuCategories::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    uuid = rowValue(query, "uuid").toString();
    parent_id = rowValue(query, "parent_id").toInt();
    name = rowValue(query, "name").toString();
    image = rowValue(query, "image").toString();
    icon = rowValue(query, "icon").toString();
    icon_color = rowValue(query, "icon_color").toString();
    background_color = rowValue(query, "background_color").toString();
    sort_position = rowValue(query, "sort_position").toInt();
    created_at = rowValue(query, "created_at").toLongLong();
    updated_at = rowValue(query, "updated_at").toLongLong();
    deleted_at = rowValue(query, "deleted_at").toLongLong();
}
