#pragma once

#include "entities/receiptpayment.h"

#include <QFuture>
#include <QString>

// Read questions about one receipt payment, by its uuid.
class ReceiptPaymentLogic
{
public:
    explicit ReceiptPaymentLogic(const QString &uuid) : m_uuid(uuid) {}

    // The stored record, or a default one (empty uuid) when none is stored.
    QFuture<ReceiptPayment> receiptPayment() const;

private:
    QString m_uuid;
};
