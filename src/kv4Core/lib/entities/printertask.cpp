/*
 * Names printer_task as the table in which print jobs are kept.
 */
#include "printertask.h"

QString PrinterTask::tableName() const { return QStringLiteral("printer_task"); }
