#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

// "change_free_price_item": sets a typed unit price on the chosen lines of the
// selected order (their modifiers keep their amounts), then spreads the line's
// and the order's discounts again. Asks the order's edit rule and the user's
// right to free discounts; a free-price position takes no price of 0 and no
// line goes below its minimum price.
class FreePriceItemFlow : public IChangeReceiptItem
{
public:
    FreePriceItemFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    // The typed price: whole minor units, not negative.
    void readPrice();
    QList<ReceiptItem> repriced(const QList<ReceiptItem> &lines) const;

    QString uuid;
    int value = 0; // the typed price in minor units, read before the transaction
    QList<QString> uuids_array;
};
