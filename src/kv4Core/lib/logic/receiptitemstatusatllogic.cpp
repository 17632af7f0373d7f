#include "receiptitemstatusatllogic.h"

#include "logic/querypattern.h"

QFuture<ReceiptItemStatusAt> ReceiptItemStatusAtlLogic::itemStatusAt() const
{
    return QueryPattern::single<ReceiptItemStatusAt>(QStringLiteral("SELECT * FROM 'receipt_item_status_at' WHERE uuid = ?"), {m_uuid});
}
