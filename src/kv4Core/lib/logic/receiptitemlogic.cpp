#include "receiptitemlogic.h"

#include "logic/querypattern.h"

QFuture<ReceiptItem> ReceiptItemLogic::item() const
{
    return QueryPattern::single<ReceiptItem>(QStringLiteral(" SELECT ri.*  FROM receipt_item ri  WHERE ri.uuid = ?"), {m_uuid});
}
