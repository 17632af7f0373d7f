#include "receiptpaymentlogic.h"

#include "logic/querypattern.h"

QFuture<ReceiptPayment> ReceiptPaymentLogic::receiptPayment() const
{
    return QueryPattern::single<ReceiptPayment>(QStringLiteral(" SELECT rp.*  FROM receipt_payment rp  WHERE rp.uuid = ?"), {m_uuid});
}
