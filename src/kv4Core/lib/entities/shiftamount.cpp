/*
 * Ties ShiftAmount rows to the shift_amount table by supplying its name.
 */
#include "shiftamount.h"

QString ShiftAmount::tableName() const { return QStringLiteral("shift_amount"); }
