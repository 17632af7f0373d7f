#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

class Keg;
class KegAction;

// "change_receipt_item_bulk_qty": sets a line's quantity (a pour from a keg,
// say) by writing the old line off with the given reason and, unless the new
// quantity is 0, putting a new line with that quantity in its place. The keg
// gets the old volume back and pours the new one; the links of n-plus-one
// promotions follow; the order's discounts are spread again.
class ReceiptItemBulkQtyFlow : public IChangeReceiptItem
{
public:
    ReceiptItemBulkQtyFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    void change();
    ReceiptItem newLine(const ReceiptItem &old, const QString &promotionLink, qint64 now) const;
    void saveContent(const QList<ReceiptItem> &lines, int menuId, int recipeId,
                     const QList<ReceiptItemRecipeChange> &changes, const Keg &keg, const QList<KegAction> &actions);
    // The reward `line` counted for, released when the line's new quantity
    // no longer earns it, with the lines linked to it; the released reward's
    // modifier rows are added to `modifiers`.
    QList<ReceiptItem> releasePromoParent(const ReceiptItem &line, double newQty, qint64 now,
                                          QList<ReceiptItemRecipeChange> &modifiers) const;
    static QList<ReceiptItem> unlinkPromoChildren(const QList<ReceiptItem> &lines, const ReceiptItem &keep1,
                                                  const ReceiptItem &keep2);

    QString uuid;
    QString reason_uuid;
    double qty = 0;
    bool hasQty = false;
    bool is_promo = false;
};
