#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

// "change_discount_receipt": spreads a catalogue discount, admitted by its
// schedule, over the whole selected order and names it on the order and its
// "full" receipts.
class DiscountReceiptFlow : public IChangeReceiptItem
{
public:
    DiscountReceiptFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    int id = 0;
};
