/*
 * Names the receipt payment table and defines when two payments are equal.
 */
#include "receiptpayment.h"

QString ReceiptPayment::tableName() const { return QStringLiteral("receipt_payment"); }

bool ReceiptPayment::operator==(const ReceiptPayment &other) const
{
    return uuid == other.uuid && updated_at == other.updated_at;
}
