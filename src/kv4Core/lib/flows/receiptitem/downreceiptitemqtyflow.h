#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

// "down_receipt_item_qty": brings a group of single-unit lines of the selected
// order down to the target count by writing off the surplus with the given
// reason (lines not yet in work first, newest first), releases the promotion
// links of the removed lines, and spreads the discounts again.
class DownReceiptItemQtyFlow : public IChangeReceiptItem
{
public:
    DownReceiptItemQtyFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    // True when a released reward's modifier rows changed too.
    bool reduce();
    QList<ReceiptItem> pickSurplus(const QList<ReceiptItem> &rows, qint64 now) const;
    // The lines whose promotion links the removal ends; a released reward's
    // modifier rows are added to `modifiers`.
    QList<ReceiptItem> releaseLinks(const QList<ReceiptItem> &removed, qint64 now,
                                    QList<ReceiptItemRecipeChange> &modifiers) const;

    QString reason_uuid;
    double qty = 0;
    bool hasQty = false;
    QList<QString> uuids_array;
    bool menu_have_discount = false;
    bool is_promo = false;
    bool m_poured = false; // a removed line gave its volume back to a keg
};
