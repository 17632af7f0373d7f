#pragma once

#include <QFuture>
#include <QList>
#include <QString>

class ReceiptPayment;

// Read questions about receipt payments; bound to one payment uuid, which only
// receiptPayment() uses.
class ReceiptPaymentLogic
{
public:
    explicit ReceiptPaymentLogic(const QString &uuid) : m_uuid(uuid) {}

    // The live payments of one receipt.
    QFuture<QList<ReceiptPayment>> byReceipt(QString receiptUuid) const;
    // The live payments of any of the receipts, each payment once.
    QFuture<QList<ReceiptPayment>> listByReceipts(QList<QString> receiptUuids) const;
    // The stored record, deleted or not, or a default one (empty uuid) when none is stored.
    QFuture<ReceiptPayment> receiptPayment() const;
    // Every live payment of every receipt.
    QFuture<QList<ReceiptPayment>> receiptPayments() const;

private:
    QString m_uuid;
};
