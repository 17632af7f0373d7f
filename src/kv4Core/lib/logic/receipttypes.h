#pragma once

#include <QList>
#include <QString>

// The kinds of receipt a receipt's `type` holds, compared exactly.
namespace ReceiptTypes {

// The final sale receipt.
inline const QString full = QStringLiteral("full");
// Pays money back; its return_uuid names the receipt it returns.
inline const QString returned = QStringLiteral("return");
// Take money before the final receipt.
inline const QString advance = QStringLiteral("advance");
inline const QString prePayment = QStringLiteral("pre_payment");

} // namespace ReceiptTypes

// The receipts that take money: "full", "advance" and "pre_payment".
inline const QList<QString> &paymentReceiptTypes()
{
    static const QList<QString> types{ReceiptTypes::full, ReceiptTypes::advance, ReceiptTypes::prePayment};
    return types;
}
