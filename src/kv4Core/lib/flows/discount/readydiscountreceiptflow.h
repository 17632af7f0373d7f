#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

// "change_discount_receipt": spreads a catalogue discount, admitted by its
// schedule, over the whole selected order and names it on the order and its
// "full" receipts.
class DiscountReceiptFlow : public IChangeReceiptItem
{
public:
    DiscountReceiptFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    int id = 0;
};
