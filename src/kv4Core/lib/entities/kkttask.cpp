/*
 * Supplies the table name; columns come from the gadget properties.
 */
#include "kkttask.h"

QString KktTask::tableName() const { return QStringLiteral("kkt_task"); }
