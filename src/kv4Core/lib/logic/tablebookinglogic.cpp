#include "tablebookinglogic.h"

#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "logic/querypattern.h"

QFuture<TableBooking> TableBookingLogic::tableBooking() const
{
    return QueryPattern::single<TableBooking>(
        fillSql(QStringLiteral(" SELECT tb.*  FROM table_booking tb  WHERE tb.uuid = '%1'"), {m_uuid}));
}

QFuture<QList<TableBookingToTable>> TableBookingLogic::tableBookingsToTable() const
{
    return QueryPattern::list<TableBookingToTable>(
        fillSql(QStringLiteral(" SELECT * from `table_booking_to_table` WHERE  table_booking_uuid = '%1' AND "
                               "deleted_at IS NULL"),
                {m_uuid}));
}
