/*
 * Copies one item row into a record, looking columns up by name because the grouping and the plain
 * statement put them at different positions. Both statements must therefore keep these column
 * names.
 */
#include "sqlorderitem.h"

#include <QSqlQuery>
#include <QVariant>

SqlOrderItem SqlOrderItem::fromSqlQuery(const QSqlQuery &query)
{
    SqlOrderItem item;
    item.uuid = query.value(QStringLiteral("uuid")).toString();
    item.quantity = query.value(QStringLiteral("quantity")).toDouble();
    // The sum over the merged items when grouping; the plain statement repeats the item's own
    // quantity here.
    item.groupQuantity = query.value(QStringLiteral("group_quantity")).toDouble();
    item.createdAt = query.value(QStringLiteral("created_at")).toLongLong();
    item.name = query.value(QStringLiteral("name")).toString();
    item.color = query.value(QStringLiteral("color")).toString();
    item.status = query.value(QStringLiteral("status")).toString();
    item.measurement = query.value(QStringLiteral("measurement")).toString();
    item.recipeName = query.value(QStringLiteral("recipe_name")).toString();
    item.comment = query.value(QStringLiteral("comment")).toString();
    return item;
}
