#include "orderlogic.h"

#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/order.h"
#include "entities/orderdelivery.h"
#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptpayment.h"
#include "entities/tablebooking.h"
#include "logic/querypattern.h"
#include "logic/receipttypes.h"

namespace {

// The joins from an item to its receipt and that receipt's order.
const QString itemsOfOrder =
    QStringLiteral(" SELECT ri.*  FROM receipt_item ri  LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid "
                   " LEFT JOIN `order` o ON o.uuid = r.order_uuid ");

const QString receiptsOfOrder =
    QStringLiteral(" SELECT r.*  FROM receipt r  LEFT JOIN `order` o ON o.uuid = r.order_uuid ");

} // namespace

BoundSql optionalEqualsClause(const QString &column, const QString &value)
{
    if (value.isEmpty())
        return emptyColumnClause(column);
    return fillSql(QStringLiteral(" %1 = '%2' "), {SqlArg::clause({column, {}}), value});
}

QFuture<Order> OrderLogic::order() const
{
    return QueryPattern::single<Order>(fillSql(QStringLiteral("SELECT * from `order` WHERE uuid = '%1'"), {m_uuid}));
}

QFuture<QList<Receipt>> OrderLogic::receipts(const QString &type) const
{
    return QueryPattern::list<Receipt>(
        fillSql(receiptsOfOrder + QStringLiteral(" WHERE o.uuid = '%1' AND r.deleted_at IS NULL AND r.type = '%2' "),
                {m_uuid, type}));
}

QFuture<QList<Receipt>> OrderLogic::receipts(const QList<QString> &types) const
{
    return QueryPattern::list<Receipt>(
        fillSql(receiptsOfOrder + QStringLiteral(" WHERE o.uuid = '%1' AND r.deleted_at IS NULL AND r.type in ('%2') "),
                {m_uuid, types}));
}

QFuture<QList<Receipt>> OrderLogic::currentReceipts(const QString &type, bool isPrinted, bool isPaid) const
{
    return QueryPattern::list<Receipt>(
        fillSql(receiptsOfOrder + QStringLiteral(" WHERE o.uuid = '%1'  AND r.deleted_at IS NULL  AND r.type == '%2' "
                                                 " AND r.is_printed = %3  AND r.is_paid = %4 "),
                {m_uuid, type, isPrinted, isPaid}));
}

QFuture<QList<Receipt>> OrderLogic::receiptsWithoutShift() const
{
    return QueryPattern::list<Receipt>(
        fillSql(QStringLiteral(" SELECT r.*  FROM receipt r  WHERE r.order_uuid = '%1'  AND r.deleted_at IS NULL "
                               " AND r.is_paid = 0  AND %2 "),
                {m_uuid, SqlArg::clause(emptyColumnClause(QStringLiteral("r.shift_uuid")))}));
}

QFuture<Receipt> OrderLogic::lastReceipt(const QString &type, const QString &legalEntityUuid,
                                         const QString &taxation) const
{
    return QueryPattern::single<Receipt>(fillSql(
        QStringLiteral(" SELECT r.*  FROM receipt r  WHERE r.order_uuid = '%1'    AND r.type = '%2'    AND %3 "
                       "   AND %4    AND r.deleted_at IS NULL  ORDER BY r.created_at DESC, r.rowid DESC LIMIT 1"),
        {m_uuid, type, SqlArg::clause(optionalEqualsClause(QStringLiteral("r.legal_entity_uuid"), legalEntityUuid)),
         SqlArg::clause(optionalEqualsClause(QStringLiteral("r.taxation"), taxation))}));
}

QFuture<QList<ReceiptFiscal>> OrderLogic::receiptsFiscal(const QString &type) const
{
    return QueryPattern::list<ReceiptFiscal>(
        fillSql(QStringLiteral(" SELECT rf.*  FROM receipt_fiscal rf  LEFT JOIN receipt r ON r.uuid = rf.receipt_uuid "
                               " LEFT JOIN `order` o ON o.uuid = r.order_uuid  WHERE o.uuid = '%1' AND r.type = '%2' "
                               " AND r.deleted_at IS NULL; "),
                {m_uuid, type}));
}

QFuture<QList<ReceiptPayment>> OrderLogic::listPayment(const QList<QString> &types) const
{
    return QueryPattern::list<ReceiptPayment>(fillSql(
        QStringLiteral(" SELECT rp.*  FROM receipt_payment rp  LEFT JOIN receipt r ON r.uuid = rp.receipt_uuid "
                       " LEFT JOIN 'order' o ON o.uuid = r.order_uuid WHERE o.uuid = '%1' AND rp.deleted_at IS NULL"
                       " AND r.type in ('%2')"),
        {m_uuid, types}));
}

QFuture<QList<ReceiptPayment>> OrderLogic::listPayment(const QString &type) const
{
    return listPayment(QList<QString>{type});
}

QFuture<OrderDelivery> OrderLogic::delivery() const
{
    return QueryPattern::single<OrderDelivery>(
        fillSql(QStringLiteral("SELECT * FROM order_delivery WHERE order_uuid = '%1'"), {m_uuid}));
}

QFuture<TableBooking> OrderLogic::tableBooking() const
{
    return QueryPattern::single<TableBooking>(fillSql(
        QStringLiteral(" SELECT * from `table_booking` WHERE  order_uuid = '%1' AND deleted_at IS NULL"), {m_uuid}));
}

QFuture<QList<ReceiptItem>> OrderLogic::items(const QString &type) const
{
    return QueryPattern::list<ReceiptItem>(
        fillSql(itemsOfOrder + QStringLiteral(" WHERE o.uuid = '%1' AND ri.deleted_at IS NULL AND r.type = '%2'"),
                {m_uuid, type}));
}

QFuture<QList<ReceiptItem>> OrderLogic::items(const QString &type, bool isPaid) const
{
    return QueryPattern::list<ReceiptItem>(fillSql(
        itemsOfOrder +
            QStringLiteral(" WHERE o.uuid = '%1' AND ri.deleted_at IS NULL AND r.type = '%2' AND r.is_paid = %3"),
        {m_uuid, type, isPaid}));
}

QFuture<QList<ReceiptItem>> OrderLogic::items(const QList<QString> &types) const
{
    return QueryPattern::list<ReceiptItem>(
        fillSql(itemsOfOrder + QStringLiteral(" WHERE o.uuid = '%1' AND ri.deleted_at IS NULL AND r.type in ('%2')"),
                {m_uuid, types}));
}

QFuture<QList<ReceiptItem>> OrderLogic::unpaidItems() const
{
    return QueryPattern::list<ReceiptItem>(
        fillSql(itemsOfOrder + QStringLiteral(" WHERE o.uuid = '%1' AND ri.deleted_at IS NULL AND r.type = '%2' AND "
                                              "(r.is_paid = 0 OR COALESCE(o.client_uuid, '') = '')"),
                {m_uuid, ReceiptTypes::full}));
}

QFuture<QList<ReceiptItem>> OrderLogic::itemsByMenuId(int menuId, int recipeId) const
{
    return QueryPattern::list<ReceiptItem>(
        fillSql(itemsOfOrder + QStringLiteral(" WHERE o.uuid = '%1' AND ri.deleted_at IS NULL AND ri.menu_id = %2"
                                              " AND (ri.recipe_id = '%3' OR 0 = %3)"),
                {m_uuid, menuId, recipeId}));
}

QFuture<QList<ReceiptItem>> OrderLogic::notReturnItems(const QList<QString> &types) const
{
    return QueryPattern::list<ReceiptItem>(fillSql(
        itemsOfOrder +
            QStringLiteral(" LEFT JOIN receipt_item ri2 ON ri2.return_uuid = ri.uuid AND ri2.deleted_at IS NULL"
                           " WHERE o.uuid = '%1' AND ri.deleted_at IS NULL AND r.type in ('%2') AND ri2.uuid IS NULL"),
        {m_uuid, types}));
}

QFuture<QList<ReceiptItem>> OrderLogic::promoItems() const
{
    return QueryPattern::list<ReceiptItem>(
        fillSql(itemsOfOrder + QStringLiteral(" WHERE o.uuid = '%1' AND ri.deleted_at IS NULL AND r.type = '%2'"
                                              " AND (r.is_paid = 0 OR COALESCE(o.client_uuid, '') = '')"),
                {m_uuid, ReceiptTypes::full}));
}

QFuture<QList<ReceiptItemRecipeChange>> OrderLogic::receiptItemRecipeChange() const
{
    // The recipe change's own columns come first: a name that the joined item or
    // receipt repeats is read from the recipe change.
    return QueryPattern::list<ReceiptItemRecipeChange>(
        fillSql(QStringLiteral(" SELECT * FROM receipt_item_recipe_change rirc LEFT JOIN receipt_item ri"
                               " ON ri.uuid = rirc.receipt_item_uuid  LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid "
                               "  WHERE ri.deleted_at IS NULL  AND rirc.deleted_at IS NULL AND r.order_uuid = '%1' "),
                {m_uuid}));
}

QFuture<QList<KegAction>> OrderLogic::kegActions() const
{
    return QueryPattern::list<KegAction>(fillSql(
        QStringLiteral(" SELECT ka.*  FROM keg_action ka  LEFT JOIN receipt_item ri ON ka.receipt_item_uuid = ri.uuid "
                       " LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid  LEFT JOIN `order` o ON r.order_uuid = o.uuid "
                       " WHERE ri.deleted_at IS NULL AND o.uuid = '%1'; "),
        {m_uuid}));
}

QFuture<QList<Keg>> OrderLogic::kegs() const
{
    return QueryPattern::list<Keg>(fillSql(
        QStringLiteral(" SELECT k.*  FROM keg k  LEFT JOIN keg_action ka ON ka.keg_uuid = k.uuid "
                       " LEFT JOIN receipt_item ri ON ka.receipt_item_uuid = ri.uuid "
                       " LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid  LEFT JOIN `order` o ON r.order_uuid = o.uuid "
                       " WHERE ri.deleted_at IS NULL AND o.uuid = '%1'; "),
        {m_uuid}));
}

QFuture<QString> OrderLogic::anyItemUuid(int menuId) const
{
    return QueryPattern::textColumn(
        fillSql(QStringLiteral(" SELECT ri.uuid  FROM receipt_item ri  LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid"
                               " WHERE ri.deleted_at IS NULL  AND r.order_uuid = '%1' AND ri.menu_id = %2"
                               " ORDER BY ri.created_at DESC LIMIT 1"),
                {m_uuid, menuId}),
        QStringLiteral("uuid"));
}

QFuture<QString> OrderLogic::anyReceiptUuid(int menuId) const
{
    return QueryPattern::textColumn(
        fillSql(QStringLiteral(
                    " SELECT ri.receipt_uuid FROM receipt_item ri  LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid"
                    " WHERE ri.menu_id = %2 AND ri.deleted_at IS NULL AND r.order_uuid = '%1' LIMIT 1;"),
                {m_uuid, menuId}),
        QStringLiteral("receipt_uuid"));
}

QFuture<int> OrderLogic::advanceOffsetAmount(const QString &legalEntityUuid, const QString &taxation,
                                             const QString &currentReceiptUuid) const
{
    return QueryPattern::intColumn(
        fillSql(QStringLiteral(" SELECT MAX(0, COALESCE(SUM(CASE "
                               "  WHEN r.type IN ('%2', '%3') AND r.is_paid = 1 THEN r.paid "
                               "  WHEN r.type = '%5' AND r.is_paid = 1 AND r.uuid IS NOT '%6' "
                               "    THEN -MAX(0, r.items - r.paid) "
                               "  WHEN r.type = '%4' AND r.full_uuid IS NULL THEN -r.paid "
                               "  WHEN r.type = '%4' AND r.full_uuid IS NOT '%6' "
                               "    THEN MAX(0, r.total_amount - r.paid) "
                               "  ELSE 0 END), 0)) AS amount FROM (SELECT r.uuid, r.type, r.is_paid, r.total_amount, "
                               "  (SELECT COALESCE(SUM(rp.amount), 0) FROM receipt_payment rp "
                               "   WHERE rp.receipt_uuid = r.uuid AND rp.deleted_at IS NULL) AS paid, "
                               "  (SELECT COALESCE(SUM(ri.total), 0) FROM receipt_item ri "
                               "   WHERE ri.receipt_uuid = r.uuid AND ri.deleted_at IS NULL) AS items, "
                               "  (SELECT sr.uuid FROM receipt_item ri "
                               "   JOIN receipt_item src ON src.uuid = ri.return_uuid "
                               "   JOIN receipt sr ON sr.uuid = src.receipt_uuid "
                               "   WHERE ri.receipt_uuid = r.uuid AND ri.deleted_at IS NULL "
                               "     AND sr.type = '%5' LIMIT 1) AS full_uuid "
                               "  FROM receipt r "
                               "  WHERE r.order_uuid = '%1' AND r.deleted_at IS NULL AND %7 AND %8) r"),
                {m_uuid, ReceiptTypes::advance, ReceiptTypes::prePayment, ReceiptTypes::returned, ReceiptTypes::full,
                 currentReceiptUuid,
                 SqlArg::clause(optionalEqualsClause(QStringLiteral("r.legal_entity_uuid"), legalEntityUuid)),
                 SqlArg::clause(optionalEqualsClause(QStringLiteral("r.taxation"), taxation))}),
        QStringLiteral("amount"));
}

QFuture<QList<Receipt>> OrderLogic::advanceReceipts(const QString &legalEntityUuid, const QString &taxation,
                                                    qint64 createdBefore) const
{
    return QueryPattern::list<Receipt>(fillSql(
        QStringLiteral(" WITH adv AS ( "
                       "  SELECT r.*, r.rowid AS rid, "
                       "    SUM((SELECT COALESCE(SUM(rp.amount), 0) FROM receipt_payment rp "
                       "         WHERE rp.receipt_uuid = r.uuid AND rp.deleted_at IS NULL)) "
                       "      OVER (PARTITION BY r.type ORDER BY r.created_at, r.rowid) AS paid_to_date "
                       "  FROM receipt r "
                       "  WHERE r.order_uuid = '%1' AND r.type IN ('%2', '%3') AND r.is_paid = 1 "
                       "    AND %4 AND %5 AND r.deleted_at IS NULL "
                       "), returned AS ( "
                       "  SELECT COALESCE(SUM(rp.amount), 0) AS amount "
                       "  FROM receipt rr "
                       "  JOIN receipt_payment rp ON rp.receipt_uuid = rr.uuid AND rp.deleted_at IS NULL "
                       "  WHERE rr.order_uuid = '%1' AND rr.type = '%6' AND rr.deleted_at IS NULL "
                       "    AND rr.created_at < %7 AND %8 AND %9 AND COALESCE(rr.return_uuid, '') = '' "
                       "    AND NOT EXISTS (SELECT 1 FROM receipt_item ri "
                       "                    WHERE ri.receipt_uuid = rr.uuid AND ri.deleted_at IS NULL) "
                       ") SELECT adv.* FROM adv, returned "
                       "WHERE (adv.type = '%2' AND adv.paid_to_date > returned.amount "
                       "       AND (SELECT COALESCE(SUM(rp.amount), 0) FROM receipt_payment rp "
                       "            WHERE rp.receipt_uuid = adv.uuid AND rp.deleted_at IS NULL) "
                       "         > (SELECT COALESCE(SUM(rp.amount), 0) FROM receipt rr "
                       "            JOIN receipt_payment rp "
                       "              ON rp.receipt_uuid = rr.uuid AND rp.deleted_at IS NULL "
                       "            WHERE rr.return_uuid = adv.uuid AND rr.type = '%6' "
                       "              AND rr.deleted_at IS NULL)) "
                       "   OR (adv.type = '%3' AND ( "
                       "       NOT EXISTS (SELECT 1 FROM receipt_item pi "
                       "                   WHERE pi.receipt_uuid = adv.uuid AND pi.deleted_at IS NULL) "
                       "       OR EXISTS (SELECT 1 FROM receipt_item pi "
                       "                  WHERE pi.receipt_uuid = adv.uuid AND pi.deleted_at IS NULL "
                       "                    AND NOT EXISTS (SELECT 1 FROM receipt_item ri "
                       "                      JOIN receipt rr ON rr.uuid = ri.receipt_uuid "
                       "                      WHERE ri.return_uuid = pi.uuid AND ri.deleted_at IS NULL "
                       "                        AND rr.deleted_at IS NULL AND rr.created_at < %7)))) "
                       "ORDER BY adv.created_at ASC, adv.rid ASC"),
        {m_uuid, ReceiptTypes::advance, ReceiptTypes::prePayment,
         SqlArg::clause(optionalEqualsClause(QStringLiteral("r.legal_entity_uuid"), legalEntityUuid)),
         SqlArg::clause(optionalEqualsClause(QStringLiteral("r.taxation"), taxation)), ReceiptTypes::returned,
         createdBefore, SqlArg::clause(optionalEqualsClause(QStringLiteral("rr.legal_entity_uuid"), legalEntityUuid)),
         SqlArg::clause(optionalEqualsClause(QStringLiteral("rr.taxation"), taxation))}));
}

QFuture<bool> OrderLogic::haveIsAgeRestrictedMenus() const
{
    return QueryPattern::firstRow<bool>(
        fillSql(QStringLiteral(" SELECT m.* FROM `menu` m  JOIN receipt_item ri ON m.id = ri.menu_id "
                               " JOIN receipt r ON r.uuid = ri.receipt_uuid  JOIN `order` o ON o.uuid = r.order_uuid "
                               " WHERE o.uuid = '%1' AND m.is_age_restricted = 1; "),
                {m_uuid}),
        false, [](const QSqlQuery &) { return true; });
}

QFuture<bool> OrderLogic::haveItemsForWork() const
{
    return QueryPattern::countAboveZero(
        fillSql(QStringLiteral(
                    " SELECT count(ri.uuid) AS count  FROM 'order' o  LEFT JOIN receipt r ON r.order_uuid = o.uuid "
                    " LEFT JOIN receipt_item ri ON ri.receipt_uuid = r.uuid  LEFT JOIN menu m ON ri.menu_id = m.id "
                    " WHERE (ri.deleted_at IS NULL "
                    "    OR (ri.deleted_at IS NOT NULL AND ri.warehouse_writeoff_reason_uuid IS NOT NULL)) "
                    "  AND m.department_id IS NOT NULL   AND ri.in_work = 0 AND o.uuid = '%1'"),
                {m_uuid}),
        QStringLiteral("count"));
}

QFuture<bool> OrderLogic::haveItemsInWork() const
{
    return QueryPattern::countAboveZero(
        fillSql(QStringLiteral(
                    " SELECT  count(ri.uuid) AS count  FROM  'order' o  LEFT JOIN receipt r ON r.order_uuid = o.uuid "
                    " LEFT JOIN receipt_item ri ON ri.receipt_uuid = r.uuid "
                    " WHERE ri.deleted_at IS NULL AND ri.in_work = 1 AND o.uuid = '%1'"),
                {m_uuid}),
        QStringLiteral("count"));
}

QFuture<bool> OrderLogic::isClosedOrder() const
{
    return QueryPattern::column<bool>(
        fillSql(QStringLiteral(" SELECT COUNT(*) AS count FROM receipt r  WHERE r.order_uuid = '%1' "
                               " AND r.deleted_at IS NULL  AND r.type = 'full'  AND r.is_paid = false"),
                {m_uuid}),
        QStringLiteral("count"), false, [](const QVariant &count) { return count.toInt() == 0; });
}

QFuture<int> OrderLogic::receiptItemCount() const
{
    return QueryPattern::intColumn(
        fillSql(QStringLiteral(
                    "SELECT  count(ri.uuid) AS count  FROM  'order' o  LEFT JOIN receipt r ON r.order_uuid = o.uuid "
                    " LEFT JOIN receipt_item ri ON ri.receipt_uuid = r.uuid "
                    " WHERE ri.deleted_at IS NULL AND o.uuid = '%1' "
                    " AND ((%2 AND r.type = '%3' AND r.is_paid = 0)       OR (%4 AND r.type = '%5')) "),
                {m_uuid, SqlArg::clause(emptyColumnClause(QStringLiteral("o.shift_uuid"))), ReceiptTypes::prePayment,
                 SqlArg::clause(filledColumnClause(QStringLiteral("o.shift_uuid"))), ReceiptTypes::full}),
        QStringLiteral("count"));
}

QFuture<bool> OrderLogic::hasItems(const QString &type) const
{
    return QueryPattern::firstRow<bool>(
        fillSql(itemsOfOrder + QStringLiteral(" WHERE o.uuid = '%1' AND ri.deleted_at IS NULL AND r.type = '%2' LIMIT 1"),
                {m_uuid, type}),
        false, [](const QSqlQuery &) { return true; });
}

QFuture<Receipt> OrderLogic::firstHeldReceipt(const QList<QString> &types) const
{
    return QueryPattern::single<Receipt>(
        fillSql(receiptsOfOrder + QStringLiteral(" WHERE o.uuid = '%1' AND r.deleted_at IS NULL AND r.type in ('%2') "
                                                 " AND ((IFNULL(r.is_paid, 0) != 0 AND r.type = 'full') OR "
                                                 "(IFNULL(r.is_paid, 0) = 0 AND IFNULL(r.is_printed, 0) != 0)) "
                                                 " ORDER BY r.rowid LIMIT 1"),
                {m_uuid, types}));
}

QFuture<bool> OrderLogic::hasUnpaidReceiptWaitingCorrection(const QString &type) const
{
    return QueryPattern::firstRow<bool>(
        fillSql(receiptsOfOrder + QStringLiteral(" WHERE o.uuid = '%1' AND r.deleted_at IS NULL AND r.type = '%2' "
                                                 " AND IFNULL(r.waiting_correction, 0) != 0 AND IFNULL(r.is_paid, 0) = 0 LIMIT 1"),
                {m_uuid, type}),
        false, [](const QSqlQuery &) { return true; });
}

QFuture<bool> OrderLogic::hasReceiptDiscount(const QString &type) const
{
    return QueryPattern::firstRow<bool>(
        fillSql(receiptsOfOrder + QStringLiteral(" WHERE o.uuid = '%1' AND r.deleted_at IS NULL AND r.type = '%2' "
                                                 " AND (IFNULL(r.discount_base_percent, 0) != 0 "
                                                 " OR IFNULL(r.discount_base_sum, 0) != 0 "
                                                 " OR IFNULL(r.discount_id, 0) != 0 "
                                                 " OR IFNULL(r.discount_amount, 0) != 0) LIMIT 1"),
                {m_uuid, type}),
        false, [](const QSqlQuery &) { return true; });
}

QFuture<bool> OrderLogic::hasUnpaidReceipt(const QList<QString> &types) const
{
    return QueryPattern::firstRow<bool>(
        fillSql(receiptsOfOrder + QStringLiteral(" WHERE o.uuid = '%1' AND r.deleted_at IS NULL AND r.type in ('%2') "
                                                 " AND IFNULL(r.is_paid, 0) = 0 LIMIT 1"),
                {m_uuid, types}),
        false, [](const QSqlQuery &) { return true; });
}

QFuture<QList<ReceiptItem>> OrderLogic::checkedMarkedItems(const QList<QString> &types) const
{
    return QueryPattern::list<ReceiptItem>(fillSql(
        itemsOfOrder + QStringLiteral(" WHERE o.uuid = '%1' AND ri.deleted_at IS NULL AND r.type in ('%2') "
                                      " AND r.deleted_at IS NULL AND IFNULL(r.is_paid, 0) = 0 AND %3 "
                                      " AND (%4 OR %5 OR %6 OR %7)"),
        {m_uuid, types, SqlArg::clause(filledColumnClause(QStringLiteral("ri.markcode"))),
         SqlArg::clause(filledColumnClause(QStringLiteral("ri.rr_status"))),
         SqlArg::clause(filledColumnClause(QStringLiteral("ri.lmchz_status"))),
         SqlArg::clause(filledColumnClause(QStringLiteral("ri.oism_status"))),
         SqlArg::clause(filledColumnClause(QStringLiteral("ri.tspiot_status")))}));
}
