/*
 * Ties TableBookingToTable rows to the table_booking_to_table table by supplying its name.
 */
#include "tablebookingtotable.h"

QString TableBookingToTable::tableName() const { return QStringLiteral("table_booking_to_table"); }
