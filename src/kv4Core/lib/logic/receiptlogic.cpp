#include "receiptlogic.h"

#include "logic/querypattern.h"

QFuture<Receipt> ReceiptLogic::receipt() const
{
    return QueryPattern::single<Receipt>(QStringLiteral(" SELECT r.*  FROM receipt r  WHERE r.uuid = ?"), {m_uuid});
}
