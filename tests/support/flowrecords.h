#pragma once

#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptitemstatusat.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"

#include <QString>

// Records of an order and its content as flow tests store them: the given
// keys, stored times in the past, everything else as a new record has it.
namespace FlowRecords {

constexpr qint64 Past = 1700000000;

inline Order order(const QString &uuid, const QString &status = QStringLiteral("created"))
{
    Order order;
    order.setUuid(uuid);
    order.setCreatedAt(Past);
    order.setUpdatedAt(Past);
    order.status = status;
    order.number = QStringLiteral("5");
    order.shift_uuid = QStringLiteral("shift-1");
    return order;
}

inline Receipt receipt(const QString &uuid, const QString &orderUuid, const QString &type = QStringLiteral("full"))
{
    Receipt receipt;
    receipt.setUuid(uuid);
    receipt.order_uuid = orderUuid;
    receipt.type = type;
    receipt.created_at = Past;
    receipt.updated_at = Past;
    return receipt;
}

inline ReceiptItem item(const QString &uuid, const QString &receiptUuid, const QString &status = QStringLiteral("pending"),
                        int menuId = 7)
{
    ReceiptItem item;
    item.setUuid(uuid);
    item.setCreatedAt(Past);
    item.setUpdatedAt(Past);
    item.receipt_uuid = receiptUuid;
    item.status = status;
    item.menu_id = menuId;
    item.quantity = 1;
    item.menu_price = 1000;
    item.price = 1000;
    item.total = 1000;
    item.created_by = 3;
    return item;
}

} // namespace FlowRecords
