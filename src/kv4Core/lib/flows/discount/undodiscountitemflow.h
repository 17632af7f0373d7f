#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

// "undo_discount_item": takes the item discount off the chosen lines of the
// selected order (their receipt share stays) and spreads the order's receipt
// discount again.
class UndoDiscountItemFlow : public IChangeReceiptItem
{
public:
    UndoDiscountItemFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    QList<QString> uuids_array;
};
