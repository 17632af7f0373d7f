/*
 * Gives ReceiptManual the name of its database table, receipt_manual.
 */
#include "receiptmanual.h"

QString ReceiptManual::tableName() const { return QStringLiteral("receipt_manual"); }
