#pragma once

#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"

#include <QList>

// An order with its receipts, receipt lines and the lines' recipe changes.
struct OrderContent
{
    Order order;
    QList<Receipt> receipts;
    QList<ReceiptItem> items;
    QList<ReceiptItemRecipeChange> recipe_changes;
};
