/*
 * Ties ShiftTransaction rows to the shift_transaction table by supplying its name.
 */
#include "shifttransaction.h"

QString ShiftTransaction::tableName() const { return QStringLiteral("shift_transaction"); }
