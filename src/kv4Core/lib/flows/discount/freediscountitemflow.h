#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

// "change_free_discount_receipt_item": puts a typed discount (percent, to
// hundredths, or a sum in minor units) on the chosen lines of the selected order and
// spreads the order's receipt discount again. Asks the order's edit rule and
// the user's right to free discounts.
class FreeDiscountItemFlow : public IChangeReceiptItem
{
public:
    FreeDiscountItemFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    DiscountRule rule; // read before the transaction
    QList<QString> uuids_array;
};
