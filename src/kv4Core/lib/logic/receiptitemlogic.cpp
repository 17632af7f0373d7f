#include "receiptitemlogic.h"

#include "entities/kegaction.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptitemstatusat.h"
#include "logic/querypattern.h"

QFuture<ReceiptItem> ReceiptItemLogic::item() const
{
    return QueryPattern::single<ReceiptItem>(
        fillSql(QStringLiteral(" SELECT ri.*  FROM receipt_item ri  WHERE ri.uuid = '%1'"), {m_uuid}));
}

QFuture<ReceiptItem> ReceiptItemLogic::byReturnItem(const QString &uuid) const
{
    return QueryPattern::single<ReceiptItem>(
        fillSql(QStringLiteral(" SELECT ri.*  FROM receipt_item ri  WHERE ri.return_uuid = '%1'"), {uuid}));
}

QFuture<bool> ReceiptItemLogic::isContainsCode(const QString &code) const
{
    return QueryPattern::boolColumn(
        fillSql(QStringLiteral(
                    " SELECT CASE  WHEN EXISTS (      SELECT 1      FROM receipt_item "
                    "         WHERE markcode = '%1'      AND deleted_at IS NULL AND uuid NOT IN"
                    " (SELECT return_uuid FROM receipt_item WHERE  deleted_at IS NULL AND return_uuid IS NOT NULL )"
                    " AND return_uuid IS NULL  )  THEN TRUE  ELSE FALSE      END AS result;"),
                {code}),
        QStringLiteral("result"));
}

QFuture<QList<ReceiptItem>> ReceiptItemLogic::itemsByDiscountParentUuids(const QList<QString> &uuids) const
{
    return QueryPattern::list<ReceiptItem>(fillSql(
        QStringLiteral(
            "SELECT * FROM receipt_item WHERE discount_parent_receipt_item_uuid IN ('%1') AND deleted_at IS NULL"),
        {uuids}));
}

QFuture<KegAction> ReceiptItemLogic::kegAction() const
{
    return QueryPattern::single<KegAction>(
        fillSql(QStringLiteral(" SELECT * FROM keg_action ka WHERE receipt_item_uuid = '%1'"), {m_uuid}));
}

QFuture<QList<ReceiptItem>> ReceiptItemLogic::listByUuids(const QList<QString> &uuids) const
{
    return QueryPattern::list<ReceiptItem>(
        fillSql(QStringLiteral("SELECT * FROM receipt_item WHERE uuid IN ('%1') ORDER BY created_at DESC"), {uuids}));
}

QFuture<int> ReceiptItemLogic::nomenclatureId() const
{
    return QueryPattern::intColumn(
        fillSql(QStringLiteral(" SELECT m.nomenclature_id FROM 'receipt_item' ri LEFT JOIN menu m ON m.id = ri.menu_id "
                               " WHERE ri.uuid = '%1'"),
                {m_uuid}),
        QStringLiteral("nomenclature_id"));
}

QFuture<QList<ReceiptItemRecipeChange>> ReceiptItemLogic::receiptItemRecipeChanges() const
{
    return QueryPattern::list<ReceiptItemRecipeChange>(
        fillSql(QStringLiteral(
                    "SELECT * FROM receipt_item_recipe_change WHERE receipt_item_uuid = '%1' AND deleted_at IS NULL "),
                {m_uuid}));
}

QFuture<ReceiptItemStatusAt> ReceiptItemLogic::itemStatusAt() const
{
    return QueryPattern::single<ReceiptItemStatusAt>(
        fillSql(QStringLiteral("SELECT * FROM receipt_item_status_at WHERE receipt_item_uuid = '%1' AND deleted_at IS "
                               "NULL ORDER BY created_at DESC, id DESC LIMIT 1"),
                {m_uuid}));
}
