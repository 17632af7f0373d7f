/*
 * Answers questions about one receipt by filling the held uuid into a fixed SQL text and handing
 * it to a QueryPattern helper that fits the answer: one record, a list, a number or a yes/no. The
 * methods share nothing but that uuid and can be called in any order. Whether deleted rows count
 * is decided separately in each statement, so a changed deleted_at condition affects that one
 * answer. Only menus() and prepaidAmount() work on the result further in C++.
 */
#include "receiptlogic.h"

#include "entities/legalentity.h"
#include "entities/menu.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/receiptpayment.h"
#include "logic/querypattern.h"
#include "logic/receipttypes.h"

#include <algorithm>

QFuture<Receipt> ReceiptLogic::receipt() const
{
    return QueryPattern::single<Receipt>(
        fillSql(QStringLiteral(" SELECT r.*  FROM receipt r  WHERE r.uuid = '%1'"), {m_uuid}));
}

// The star selects the columns of both tables, the order's first. Both have a uuid column, and the
// first of the two is the order's; swapping the tables would change that.
QFuture<Order> ReceiptLogic::order() const
{
    return QueryPattern::single<Order>(
        fillSql(QStringLiteral("SELECT * FROM `order` o JOIN receipt r ON o.uuid = r.order_uuid WHERE r.uuid = '%1'"),
                {m_uuid}));
}

QFuture<LegalEntity> ReceiptLogic::legalEntity() const
{
    return QueryPattern::single<LegalEntity>(fillSql(
        QStringLiteral(
            "SELECT * FROM `legal_entity` le JOIN receipt r ON r.legal_entity_uuid = le.uuid WHERE r.uuid = '%1'"),
        {m_uuid}));
}

// The condition on r.uuid makes the left join a required match, which is why items without a
// stored receipt row are not returned.
QFuture<QList<ReceiptItem>> ReceiptLogic::items() const
{
    return QueryPattern::list<ReceiptItem>(
        fillSql(QStringLiteral(" SELECT ri.*  FROM receipt_item ri  LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid "
                               " WHERE r.uuid = '%1' AND ri.deleted_at IS NULL"),
                {m_uuid}));
}

// recipeId fills both %3 places. With 5 the test 0 = 5 is false and the recipe comparison decides;
// with 0 the test 0 = 0 is true, so items with a NULL recipe are taken too.
QFuture<QList<ReceiptItem>> ReceiptLogic::groupsItems(int menuId, int recipeId) const
{
    return QueryPattern::list<ReceiptItem>(fillSql(
        QStringLiteral(" SELECT ri.*  FROM receipt_item ri  WHERE ri.receipt_uuid = '%1'  AND ri.menu_id = '%2' "
                       " AND (ri.recipe_id = '%3' OR 0 = %3) AND ri.deleted_at IS NULL  ORDER BY created_at DESC;"),
        {m_uuid, menuId, recipeId}));
}

QFuture<QList<ReceiptPayment>> ReceiptLogic::listPayment() const
{
    return QueryPattern::list<ReceiptPayment>(
        fillSql(QStringLiteral(" SELECT rp.*  FROM receipt_payment rp  LEFT JOIN receipt r ON r.uuid = rp.receipt_uuid "
                               " WHERE r.uuid = '%1' AND rp.deleted_at IS NULL"),
                {m_uuid}));
}

QFuture<QList<Menu>> ReceiptLogic::menus() const
{
    const BoundSql statement =
        fillSql(QStringLiteral(
                    " SELECT m.* FROM menu m  JOIN receipt_item ri ON m.id = ri.menu_id WHERE ri.receipt_uuid = '%1' "),
                {m_uuid});
    // result() waits for the inner query, so the wait is placed in a job and not on the caller's
    // thread. The statement is captured by copy and the job does not touch this object. Menus with
    // an empty uuid are dropped from the list.
    return AsyncSQLQuery::run([statement] {
        QList<Menu> menus = QueryPattern::list<Menu>(statement).result();
        menus.removeIf([](const Menu &menu) { return menu.uuidValue().isEmpty(); });
        return menus;
    });
}

QFuture<ReceiptFiscal> ReceiptLogic::receiptFiscal() const
{
    return QueryPattern::single<ReceiptFiscal>(
        fillSql(QStringLiteral(" SELECT rf.*  FROM receipt_fiscal rf  LEFT JOIN receipt r ON r.uuid = rf.receipt_uuid "
                               " WHERE r.uuid = '%1' ORDER BY created_at DESC LIMIT 1;"),
                {m_uuid}));
}

// COALESCE turns a NULL legal entity or taxation in the receipt into '', so it equals an empty
// argument. The left join keeps a receipt whose order row is missing; its shift is then NULL. In
// the ordering, deleted_at IS NULL is 1 for a live receipt and 0 for a deleted one, so DESC puts
// live ones first, and rowid then decides among equals.
QFuture<Receipt> ReceiptLogic::search(const QString &orderUuid, const QString &legalEntityUuid,
                                      const QString &taxation) const
{
    return QueryPattern::single<Receipt>(fillSql(
        QStringLiteral(" SELECT r.*  FROM receipt r  LEFT JOIN 'order' o ON o.uuid = r.order_uuid "
                       " WHERE r.order_uuid = '%1'    AND COALESCE(r.legal_entity_uuid, '') = '%2' "
                       "   AND COALESCE(r.taxation, '') = '%3' "
                       "   AND r.is_paid = 0    AND r.type = CASE WHEN %4                      THEN '%5' ELSE '%6' END "
                       " ORDER BY (r.deleted_at IS NULL) DESC, r.rowid DESC;"),
        {orderUuid, legalEntityUuid, taxation, SqlArg::clause(emptyColumnClause(QStringLiteral("o.shift_uuid"))),
         ReceiptTypes::prePayment, ReceiptTypes::full}));
}

// Each sum is a subquery of its own, because joining items and payments directly would repeat rows
// and inflate the totals. Advances count when they are live, paid and of the same order, legal
// entity and taxation, with NULL and empty treated alike.
QFuture<int> ReceiptLogic::prepaidAmount() const
{
    const BoundSql statement =
        fillSql(QStringLiteral(" SELECT r.type,   (SELECT COALESCE(SUM(ri.total), 0) FROM receipt_item ri "
                               "   WHERE ri.receipt_uuid = r.uuid AND ri.deleted_at IS NULL) AS items_total, "
                               "  (SELECT COALESCE(SUM(rp.amount), 0) FROM receipt_payment rp "
                               "   WHERE rp.receipt_uuid = r.uuid AND rp.deleted_at IS NULL) AS paid, "
                               "  (SELECT COALESCE(SUM(ap.amount), 0) FROM receipt a "
                               "   JOIN receipt_payment ap ON ap.receipt_uuid = a.uuid "
                               "   WHERE a.order_uuid = r.order_uuid AND a.type IN ('%2', '%3') "
                               "     AND a.is_paid = 1 AND a.deleted_at IS NULL AND ap.deleted_at IS NULL "
                               "     AND COALESCE(a.legal_entity_uuid, '') = COALESCE(r.legal_entity_uuid, '') "
                               "     AND COALESCE(a.taxation, '') = COALESCE(r.taxation, '')) AS advance FROM receipt "
                               "r WHERE r.uuid = '%1'"),
                {m_uuid, ReceiptTypes::advance, ReceiptTypes::prePayment});
    return QueryPattern::firstRow<int>(statement, 0, [](const QSqlQuery &query) {
        if (query.value(QStringLiteral("type")).toString() != ReceiptTypes::full)
            return 0;
        const int unpaid =
            query.value(QStringLiteral("items_total")).toInt() - query.value(QStringLiteral("paid")).toInt();
        // Items of 1000 with 300 paid leave 700 unpaid: an advance of 900 gives 700, one of 500
        // gives 500. If 1200 is already paid, unpaid is -200 and the outer max makes the result 0.
        return std::max(0, std::min(query.value(QStringLiteral("advance")).toInt(), unpaid));
    });
}

// return_uuid on the return receipt points back to this one, so the sum can cover several returns.
// It adds payments, not item totals, and a return without live payments contributes nothing.
QFuture<int> ReceiptLogic::returnedAmount() const
{
    return QueryPattern::intColumn(
        fillSql(QStringLiteral(" SELECT COALESCE(SUM(rp.amount), 0) AS amount FROM receipt rr JOIN receipt_payment rp"
                               " ON rp.receipt_uuid = rr.uuid AND rp.deleted_at IS NULL WHERE rr.return_uuid = '%1'"
                               " AND rr.type = '%2' AND rr.deleted_at IS NULL"),
                {m_uuid, ReceiptTypes::returned}),
        QStringLiteral("amount"));
}

// With no live items SUM gives one row holding NULL, not 0, so the number then comes from how
// intColumn reads NULL.
QFuture<int> ReceiptLogic::totalItems() const
{
    return QueryPattern::intColumn(
        fillSql(QStringLiteral(" SELECT SUM(ri.total) AS total FROM 'receipt_item' ri  WHERE ri.receipt_uuid = '%1' "
                               " AND ri.deleted_at IS NULL "),
                {m_uuid}),
        QStringLiteral("total"));
}

// Counts rows, not quantities: one item with a quantity of 3 counts once.
QFuture<int> ReceiptLogic::countInWork(int menuId) const
{
    return QueryPattern::intColumn(
        fillSql(QStringLiteral(" SELECT COUNT(*) AS count_in_work FROM receipt_item WHERE receipt_uuid = '%1'"
                               " AND menu_id = %2 AND deleted_at IS NULL AND in_work = true;"),
                {m_uuid, menuId}),
        QStringLiteral("count_in_work"));
}

// With live items a and b, the list {a} gives true because b is left over, while {a, b, c} gives
// false; listed uuids that are not stored do not matter.
QFuture<bool> ReceiptLogic::existItem(const QList<QString> &itemUuids) const
{
    return QueryPattern::boolColumn(
        fillSql(QStringLiteral(" SELECT CASE WHEN EXISTS (    SELECT 1     FROM receipt_item "
                               "       WHERE receipt_uuid = '%1'     AND deleted_at IS NULL "
                               "        AND uuid NOT IN (%2)      )   THEN 1    ELSE 0   END AS is_exist;"),
                {m_uuid, itemUuids}),
        QStringLiteral("is_exist"));
}

// A receipt without items still yields a joined row, but its NULL status fails the comparison, so
// the count stays 0.
QFuture<bool> ReceiptLogic::hasBlockItems() const
{
    return QueryPattern::countAboveZero(
        fillSql(QStringLiteral(
                    " SELECT COUNT(*) as count FROM 'receipt' r  LEFT JOIN receipt_item ri ON ri.receipt_uuid = r.uuid"
                    " WHERE r.uuid = '%1'  AND ri.egais_status = 'blocked'  AND ri.deleted_at IS NULL"),
                {m_uuid}),
        QStringLiteral("count"));
}

// The specification is reached from item to menu to nomenclature. If a link is missing it is NULL
// and the item is not counted.
QFuture<bool> ReceiptLogic::needEgais() const
{
    return QueryPattern::countAboveZero(
        fillSql(QStringLiteral(" SELECT COUNT(*) AS count FROM 'receipt_item' ri LEFT JOIN menu m ON m.id = ri.menu_id"
                               " LEFT JOIN nomenclature n ON n.id = m.nomenclature_id  WHERE receipt_uuid = '%1'"
                               " AND n.sale_specification = 'strong_alcohol'"),
                {m_uuid}),
        QStringLiteral("count"));
}
