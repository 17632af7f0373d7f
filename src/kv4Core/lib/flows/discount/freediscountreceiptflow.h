#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

// "change_free_discount_receipt": spreads a typed discount (percent points or a
// sum) over the whole selected order. Asks the order's edit rule and the user's
// right to free discounts.
class FreeDiscountReceiptFlow : public IChangeReceiptItem
{
public:
    FreeDiscountReceiptFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    DiscountRule rule; // read before the transaction
};
