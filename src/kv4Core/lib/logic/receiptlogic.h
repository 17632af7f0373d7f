#pragma once

#include <QFuture>
#include <QList>
#include <QString>

class LegalEntity;
class Menu;
class Order;
class Receipt;
class ReceiptFiscal;
class ReceiptItem;
class ReceiptPayment;

// Read questions about one receipt, by its uuid. search() works from its
// arguments alone.
class ReceiptLogic
{
public:
    explicit ReceiptLogic(const QString &uuid) : m_uuid(uuid) {}

    // The stored record, deleted or not, or a default one (empty uuid) when none is stored.
    QFuture<Receipt> receipt() const;
    // The receipt's order (deleted or not); a default one when either row is missing.
    QFuture<Order> order() const;
    // The legal entity the receipt names; a default one (id 0) when there is none.
    QFuture<LegalEntity> legalEntity() const;
    // The live items of the receipt, provided the receipt row exists.
    QFuture<QList<ReceiptItem>> items() const;
    // The live items of one menu position, newest first; a recipeId of 0 takes any recipe.
    QFuture<QList<ReceiptItem>> groupsItems(int menuId, int recipeId) const;
    // The live payments of the receipt, provided the receipt row exists.
    QFuture<QList<ReceiptPayment>> listPayment() const;
    // The menu position of every item (deleted ones included), once per item.
    QFuture<QList<Menu>> menus() const;
    // The newest fiscal record of the receipt.
    QFuture<ReceiptFiscal> receiptFiscal() const;
    // The unpaid receipt of an order for a legal entity and taxation: of type
    // "full" when the order has a shift, "pre_payment" otherwise; a live one
    // before a deleted one, the last inserted first. No legal entity or
    // taxation (NULL or empty, in the receipt or the arguments) matches none.
    // Default (empty uuid) when there is none.
    QFuture<Receipt> search(const QString &orderUuid, const QString &legalEntityUuid, const QString &taxation) const;

    // The paid advances of the order that fit into what is still unpaid on this
    // "full" receipt; 0 for any other receipt.
    QFuture<int> prepaidAmount() const;
    // The money paid back by the live return receipts of this receipt.
    QFuture<int> returnedAmount() const;
    // The sum of the live items' totals.
    QFuture<int> totalItems() const;
    // The number of live items of a menu position that are in work.
    QFuture<int> countInWork(int menuId) const;
    // True when the receipt has a live item whose uuid is not among `itemUuids`
    // (plain uuids).
    QFuture<bool> existItem(const QList<QString> &itemUuids) const;
    // True when a live item of the receipt is blocked by the alcohol register.
    QFuture<bool> hasBlockItems() const;
    // True when an item of the receipt (deleted ones included) is strong alcohol.
    QFuture<bool> needEgais() const;

private:
    QString m_uuid;
};
