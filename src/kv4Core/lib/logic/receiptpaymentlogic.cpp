/*
 * Reads payments as whole records, either by receipt, by the held payment uuid or without a key.
 * The list queries leave out deleted rows, while the lookup by uuid does not.
 */
#include "receiptpaymentlogic.h"

#include "entities/receiptpayment.h"
#include "logic/querypattern.h"

QFuture<QList<ReceiptPayment>> ReceiptPaymentLogic::byReceipt(QString receiptUuid) const
{
    return QueryPattern::list<ReceiptPayment>(
        fillSql(QStringLiteral(
                    " SELECT rp.*  FROM receipt_payment rp  WHERE rp.deleted_at IS NULL  AND rp.receipt_uuid = '%1'"),
                {receiptUuid}));
}

// The whole list fills the one placeholder inside the parentheses, so a single statement covers
// all the receipts.
QFuture<QList<ReceiptPayment>> ReceiptPaymentLogic::listByReceipts(QList<QString> receiptUuids) const
{
    return QueryPattern::list<ReceiptPayment>(
        fillSql(QStringLiteral(
                    " SELECT rp.*  FROM 'receipt_payment' rp  LEFT JOIN payment_type pt ON pt.id = rp.payment_type_id "
                    " WHERE rp.receipt_uuid in ('%1') AND rp.deleted_at IS NULL"),
                {receiptUuids}));
}

QFuture<ReceiptPayment> ReceiptPaymentLogic::receiptPayment() const
{
    return QueryPattern::single<ReceiptPayment>(
        fillSql(QStringLiteral(" SELECT rp.*  FROM receipt_payment rp  WHERE rp.uuid = '%1'"), {m_uuid}));
}

QFuture<QList<ReceiptPayment>> ReceiptPaymentLogic::receiptPayments() const
{
    // There is no value to fill in, so the BoundSql is built directly with an empty bind list.
    return QueryPattern::list<ReceiptPayment>(
        BoundSql{QStringLiteral(" SELECT rp.*  FROM receipt_payment rp  WHERE rp.deleted_at IS NULL"), {}});
}
