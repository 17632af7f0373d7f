/*
 * Gives ReceiptItemStatusAt the name of its database table, receipt_item_status_at.
 */
#include "receiptitemstatusat.h"

QString ReceiptItemStatusAt::tableName() const { return QStringLiteral("receipt_item_status_at"); }
