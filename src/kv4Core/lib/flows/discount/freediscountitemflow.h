#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

// "change_free_discount_receipt_item": puts a typed discount (whole percent
// points or a sum in minor units) on the chosen lines of the selected order and
// spreads the order's receipt discount again. Asks the order's edit rule and
// the user's right to free discounts.
class FreeDiscountItemFlow : public IChangeReceiptItem
{
public:
    FreeDiscountItemFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    QString type;
    double value = 0; // a whole number, 0 for one with a fraction
    QJsonArray uuids_array;
};
