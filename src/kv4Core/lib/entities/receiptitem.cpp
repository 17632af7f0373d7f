#include "receiptitem.h"

#include "entities/entitycompare.h"

QString ReceiptItem::tableName() const { return QStringLiteral("receipt_item"); }

bool ReceiptItem::sameContent(const ReceiptItem &other) const
{
    return EntityCompare::sameContent(*this, other, {"discount_uuid"});
}
