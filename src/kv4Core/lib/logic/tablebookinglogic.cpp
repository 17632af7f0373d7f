#include "tablebookinglogic.h"

#include "entities/tablebookingtotable.h"
#include "logic/querypattern.h"

QFuture<QList<TableBookingToTable>> TableBookingLogic::tableBookingsToTable() const
{
    return QueryPattern::list<TableBookingToTable>(
        fillSql(QStringLiteral(" SELECT * from `table_booking_to_table` WHERE  table_booking_uuid = '%1' AND "
                               "deleted_at IS NULL"),
                {m_uuid}));
}
