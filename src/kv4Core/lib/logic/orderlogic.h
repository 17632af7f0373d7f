#pragma once

#include "logic/querytext.h"

#include <QFuture>
#include <QList>
#include <QString>

class Keg;
class KegAction;
class Order;
class OrderDelivery;
class Receipt;
class ReceiptFiscal;
class ReceiptItem;
class ReceiptItemRecipeChange;
class ReceiptPayment;
class TableBooking;

// A filter on one column: the column equals `value`, or, when `value` is
// empty, the column is NULL or empty.
BoundSql optionalEqualsClause(const QString &column, const QString &value);

// Read questions about one order, by its uuid. Unless said otherwise, a
// receipt, item or payment counts when it is live (deleted_at IS NULL) and
// the order row must be stored.
class OrderLogic
{
public:
    explicit OrderLogic(const QString &uuid) : m_uuid(uuid) {}

    // The stored record, deleted or not, or a default one (empty uuid) when none is stored.
    QFuture<Order> order() const;

    // Receipts.
    QFuture<QList<Receipt>> receipts(const QString &type) const;
    QFuture<QList<Receipt>> receipts(const QList<QString> &types) const;
    QFuture<QList<Receipt>> currentReceipts(const QString &type, bool isPrinted, bool isPaid) const;
    // The live unpaid receipts without a shift; the order row need not be stored.
    QFuture<QList<Receipt>> receiptsWithoutShift() const;
    // The newest live receipt of the type, legal entity and taxation (an empty
    // value matches NULL or empty); the order row need not be stored.
    QFuture<Receipt> lastReceipt(const QString &type, const QString &legalEntityUuid, const QString &taxation) const;
    // The fiscal records of the live receipts of the type.
    QFuture<QList<ReceiptFiscal>> receiptsFiscal(const QString &type) const;

    // Payments, delivery, booking.
    // The live payments of the receipts of the types (deleted receipts included).
    QFuture<QList<ReceiptPayment>> listPayment(const QList<QString> &types) const;
    QFuture<QList<ReceiptPayment>> listPayment(const QString &type) const;
    // The delivery record, deleted or not.
    QFuture<OrderDelivery> delivery() const;
    QFuture<TableBooking> tableBooking() const;

    // Items (live items; deleted receipts included).
    QFuture<QList<ReceiptItem>> items(const QString &type) const;
    QFuture<QList<ReceiptItem>> items(const QString &type, bool isPaid) const;
    QFuture<QList<ReceiptItem>> items(const QList<QString> &types) const;
    // The live items of the order's unpaid "full" receipts; of all its "full"
    // receipts when the order has no client.
    QFuture<QList<ReceiptItem>> unpaidItems() const;
    // Any receipt type; a recipeId of 0 takes any recipe.
    QFuture<QList<ReceiptItem>> itemsByMenuId(int menuId, int recipeId) const;
    // The items that no live return line (of any order) returns.
    QFuture<QList<ReceiptItem>> notReturnItems(const QList<QString> &types) const;
    // The items of unpaid "full" receipts; of every "full" receipt when the order has no client.
    QFuture<QList<ReceiptItem>> promoItems() const;

    // Rows that hang off the items.
    // The live recipe changes of the live items; the order row need not be stored.
    QFuture<QList<ReceiptItemRecipeChange>> receiptItemRecipeChange() const;
    // The keg actions of the live items, whatever the action's own deletion mark.
    QFuture<QList<KegAction>> kegActions() const;
    // The keg of every such keg action, once per action.
    QFuture<QList<Keg>> kegs() const;
    // The uuid of the newest live item of the menu position; a null string when none.
    QFuture<QString> anyItemUuid(int menuId) const;
    // The receipt of some live item of the menu position; a null string when none.
    QFuture<QString> anyReceiptUuid(int menuId) const;

    // Advances.
    // The advance money still open for a sale receipt (never negative).
    QFuture<int> advanceOffsetAmount(const QString &legalEntityUuid, const QString &taxation,
                                     const QString &currentReceiptUuid) const;
    // The paid advance and prepayment receipts not yet used up before `createdBefore`.
    QFuture<QList<Receipt>> advanceReceipts(const QString &legalEntityUuid, const QString &taxation,
                                            qint64 createdBefore) const;

    // Counts and flags.
    QFuture<bool> haveIsAgeRestrictedMenus() const;
    QFuture<bool> haveItemsForWork() const;
    QFuture<bool> haveItemsInWork() const;
    // True when the order has no live unpaid "full" receipt.
    QFuture<bool> isClosedOrder() const;
    // The live items of the current receipts: unpaid "pre_payment" ones while
    // the order has no shift, every "full" one once it has.
    QFuture<int> receiptItemCount() const;

    // Questions the business rules ask, each reading at most one row.
    // True when a live item sits on a receipt of the type (a deleted receipt included).
    QFuture<bool> hasItems(const QString &type) const;
    // The first live receipt of the types, in the order the receipts are
    // stored, that is either paid and "full" or unpaid and printed; a default
    // one (empty uuid) when there is none.
    QFuture<Receipt> firstHeldReceipt(const QList<QString> &types) const;
    // True when a live unpaid receipt of the type waits for a correction.
    QFuture<bool> hasUnpaidReceiptWaitingCorrection(const QString &type) const;
    // True when a live receipt of the type carries any of a receipt discount:
    // a base percent, a base sum, a catalogue discount or an amount.
    QFuture<bool> hasReceiptDiscount(const QString &type) const;
    // True when a live receipt of the types is not paid.
    QFuture<bool> hasUnpaidReceipt(const QList<QString> &types) const;
    // The live items with a marking code and at least one check status, on the
    // live unpaid receipts of the types.
    QFuture<QList<ReceiptItem>> checkedMarkedItems(const QList<QString> &types) const;

private:
    QString m_uuid;
};
