#pragma once

#include <QFuture>
#include <QList>
#include <QString>

class KegAction;
class ReceiptItem;
class ReceiptItemRecipeChange;
class ReceiptItemStatusAt;

// Read questions about receipt items; bound to one item uuid, which item(),
// kegAction(), nomenclatureId() and receiptItemRecipeChanges() use. The other
// operations work from their arguments alone.
class ReceiptItemLogic
{
public:
    explicit ReceiptItemLogic(const QString &uuid) : m_uuid(uuid) {}

    // The stored record, deleted or not, or a default one (empty uuid) when none is stored.
    QFuture<ReceiptItem> item() const;
    // The return line of the sold item `uuid` (deleted or not); a default one when there is none.
    QFuture<ReceiptItem> byReturnItem(const QString &uuid) const;
    // True when a live sold item carries the marking code (base64 text) and no
    // live return line returns that item.
    QFuture<bool> isContainsCode(const QString &code) const;
    // The live items whose discount derives from one of the given items.
    QFuture<QList<ReceiptItem>> itemsByDiscountParentUuids(const QList<QString> &uuids) const;
    // The keg action of the item (deleted or not); a default one when there is none.
    QFuture<KegAction> kegAction() const;
    // The stored items (deleted ones included) among the given uuids, newest first.
    QFuture<QList<ReceiptItem>> listByUuids(const QList<QString> &uuids) const;
    // The nomenclature id of the item's menu position; 0 when there is none.
    QFuture<int> nomenclatureId() const;
    // The live recipe changes of the item.
    QFuture<QList<ReceiptItemRecipeChange>> receiptItemRecipeChanges() const;
    // The item's live kitchen-times record (the newest when there are more);
    // a default one (empty uuid) when there is none.
    QFuture<ReceiptItemStatusAt> itemStatusAt() const;

private:
    QString m_uuid;
};
