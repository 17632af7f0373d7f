#include "sqlorder.h"

#include <QSqlQuery>
#include <QVariant>

SqlOrder SqlOrder::fromSqlQuery(const QSqlQuery &query)
{
    SqlOrder order;
    order.uuid = query.value(QStringLiteral("uuid")).toString();
    order.number = query.value(QStringLiteral("number")).toInt();
    order.createdAt = query.value(QStringLiteral("created_at")).toLongLong();
    order.tableName = query.value(QStringLiteral("table_name")).toString();
    order.hallName = query.value(QStringLiteral("hall_name")).toString();
    order.userFirstName = query.value(QStringLiteral("user_firstname")).toString();
    order.userLastName = query.value(QStringLiteral("user_lastname")).toString();
    order.statusName = query.value(QStringLiteral("status")).toString();
    order.itemCount = query.value(QStringLiteral("ri_count")).toInt();
    order.itemCountReady = query.value(QStringLiteral("ri_ready_count")).toInt();
    order.itemCountPreparing = query.value(QStringLiteral("ri_preparing_count")).toInt();
    return order;
}
