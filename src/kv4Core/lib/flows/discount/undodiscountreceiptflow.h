#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

class FlowTransaction;

// "undo_discount_receipt": takes the receipt discount off the selected order,
// its "full" receipts, their lines and the lines' recipe changes. Without a
// receipt discount a client's own discount stays; with "is_change_client" set
// that is a success that writes nothing.
class UndoDiscountReceiptFlow : public IChangeReceiptItem
{
public:
    UndoDiscountReceiptFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    void undo();
    void refuseWithoutDiscount(FlowTransaction &transaction, const QString &reason);

    bool is_change_client = false;
};
