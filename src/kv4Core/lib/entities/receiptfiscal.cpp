/*
 * Names the receipt_fiscal table and compares registrations by uuid and update time.
 */
#include "receiptfiscal.h"

QString ReceiptFiscal::tableName() const { return QStringLiteral("receipt_fiscal"); }

bool ReceiptFiscal::operator==(const ReceiptFiscal &other) const
{
    return uuid == other.uuid && updated_at == other.updated_at;
}
