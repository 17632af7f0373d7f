#include "sqlorder.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// The columns of the board's statement, in its order: read by position, since
// a lookup by name searches the row's columns anew for every value.
enum Column {
    UuidColumn,
    NumberColumn,
    CreatedAtColumn,
    StatusColumn,
    TableNameColumn,
    HallNameColumn,
    UserFirstNameColumn,
    UserLastNameColumn,
    ItemCountColumn,
    ItemCountReadyColumn,
    ItemCountPreparingColumn,
};

} // namespace

SqlOrder SqlOrder::fromSqlQuery(const QSqlQuery &query)
{
    SqlOrder order;
    order.uuid = query.value(UuidColumn).toString();
    order.number = query.value(NumberColumn).toInt();
    order.createdAt = query.value(CreatedAtColumn).toLongLong();
    order.tableName = query.value(TableNameColumn).toString();
    order.hallName = query.value(HallNameColumn).toString();
    order.userFirstName = query.value(UserFirstNameColumn).toString();
    order.userLastName = query.value(UserLastNameColumn).toString();
    order.statusName = query.value(StatusColumn).toString();
    order.itemCount = query.value(ItemCountColumn).toInt();
    order.itemCountReady = query.value(ItemCountReadyColumn).toInt();
    order.itemCountPreparing = query.value(ItemCountPreparingColumn).toInt();
    return order;
}
