#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

// "change_free_discount_receipt": spreads a typed discount (percent points or a
// sum) over the whole selected order. Asks the order's edit rule and the user's
// right to free discounts.
class FreeDiscountReceiptFlow : public IChangeReceiptItem
{
public:
    FreeDiscountReceiptFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    DiscountRule rule; // read before the transaction
};
