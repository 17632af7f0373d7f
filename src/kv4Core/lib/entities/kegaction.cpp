/*
 * Supplies the table name; columns come from the gadget properties.
 */
#include "kegaction.h"

QString KegAction::tableName() const { return QStringLiteral("keg_action"); }
