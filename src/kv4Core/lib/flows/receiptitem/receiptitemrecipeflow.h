#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"
#include "flows/receiptitem/modifierrequest.h"

#include <QJsonObject>

// "change_receipt_item_recipe": gives one line of the selected order the
// complete set of modifiers the request names: new ones are added, changed
// quantities repriced in place, unchanged rows kept, the rest written off;
// the line is repriced and the order's discounts spread again. A request
// that changes nothing writes nothing.
class ReceiptItemRecipeFlow : public IChangeReceiptItem
{
public:
    ReceiptItemRecipeFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    // True when something was stored.
    bool change();

    QString receipt_item_uuid;
    QList<ModifierRequest> modifiers; // read before the transaction
};
