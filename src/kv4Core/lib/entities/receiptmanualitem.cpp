/*
 * Gives ReceiptManualItem the name of its database table, receipt_manual_item.
 */
#include "receiptmanualitem.h"

QString ReceiptManualItem::tableName() const { return QStringLiteral("receipt_manual_item"); }
