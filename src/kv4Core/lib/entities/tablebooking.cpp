/*
 * Ties TableBooking rows to the table_booking table by supplying its name.
 */
#include "tablebooking.h"

QString TableBooking::tableName() const { return QStringLiteral("table_booking"); }
