#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

// "up_receipt_item_qty": brings a group of single-unit lines of the selected
// order up to the target count by adding copies of the group's first line,
// each with copies of its live modifiers, and spreads the discounts again.
class UpReceiptItemQtyFlow : public IChangeReceiptItem
{
public:
    UpReceiptItemQtyFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    void raise();
    void pourFromKegOf(const ReceiptItem &first, const QList<ReceiptItem> &lines, const QString &title);

    double qty = 0;
    bool hasQty = false;
    QList<QString> uuids_array;
    bool m_poured = false; // the new lines were poured from a keg
};
