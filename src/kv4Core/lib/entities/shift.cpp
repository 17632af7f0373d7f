/*
 * Ties Shift rows to the shift table by supplying its name.
 */
#include "shift.h"

QString Shift::tableName() const { return QStringLiteral("shift"); }
