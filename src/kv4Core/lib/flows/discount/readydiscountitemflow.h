#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

// "change_discount_receipt_item": puts a catalogue discount, admitted by its
// schedule, on the chosen lines of the selected order and spreads the order's
// receipt discount again.
class ReadyDiscountItemFlow : public IChangeReceiptItem
{
public:
    ReadyDiscountItemFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    int id = 0;
    QList<QString> uuids_array;
};
