#include "shiftlogic.h"

#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/shift.h"
#include "logic/querypattern.h"

namespace {

// The named column of every row as text, in the order the database returns them.
QFuture<QList<QString>> textList(const BoundSql &statement, const QString &name)
{
    return AsyncSQLQuery::read(statement.sql, statement.binds, [name](QSqlQuery &query) {
        QList<QString> values;
        while (query.next())
            values << query.value(name).toString();
        return values;
    });
}

// The named integer column of the first row plus 1; 1 when there is no row.
QFuture<int> nextNumber(const BoundSql &statement)
{
    return QueryPattern::column<int>(statement, QStringLiteral("number"), 1,
                                     [](const QVariant &v) { return v.toInt() + 1; });
}

} // namespace

QFuture<Shift> ShiftLogic::lastGeneral() const
{
    return QueryPattern::single<Shift>(
        fillSql(QStringLiteral(" SELECT * FROM 'shift' s WHERE s.type = 'general'  ORDER BY created_at DESC LIMIT 1"),
                {}));
}

QFuture<Shift> ShiftLogic::shift() const
{
    return QueryPattern::single<Shift>(fillSql(QStringLiteral("SELECT * from `shift` WHERE uuid = '%1'"), {m_uuid}));
}

QFuture<Shift> ShiftLogic::personalByUserId(int userId) const
{
    return QueryPattern::single<Shift>(
        fillSql(QStringLiteral(" SELECT * FROM 'shift' s WHERE s.type = 'personal' AND s.user_id = %1 AND "
                               "s.parent_uuid = '%2' ORDER BY created_at DESC LIMIT 1"),
                {userId, m_uuid}));
}

QFuture<QList<Shift>> ShiftLogic::personalShifts() const
{
    return QueryPattern::list<Shift>(
        fillSql(QStringLiteral(" SELECT s.*  FROM shift s  WHERE s.parent_uuid = '%1' AND s.closed_at IS NULL"),
                {m_uuid}));
}

QFuture<int> ShiftLogic::nextGeneralShiftNumber() const
{
    return nextNumber(fillSql(QStringLiteral(" SELECT s.number as number FROM 'shift' s WHERE s.type = 'general' "
                                             "ORDER BY created_at DESC LIMIT 1"),
                              {}));
}

QFuture<int> ShiftLogic::nextPersonalShiftNumber(int userId) const
{
    return nextNumber(fillSql(QStringLiteral(" SELECT  s.number as number FROM 'shift' s WHERE s.user_id = %1  AND "
                                             "s.type = 'personal' ORDER BY created_at DESC LIMIT 1"),
                              {userId}));
}

QFuture<QString> ShiftLogic::maxOrderNumber(bool withDeleted, bool inShift) const
{
    const BoundSql deleted{withDeleted ? QString() : QStringLiteral("AND deleted_at IS NULL"), {}};
    const BoundSql shift = inShift ? fillSql(QStringLiteral(" AND shift_uuid = '%1' "), {m_uuid}) : BoundSql{};
    return QueryPattern::textColumn(
        fillSql(QStringLiteral(" SELECT number FROM `order`  WHERE number IS NOT NULL  %1 %2  ORDER BY created_at "
                               "DESC LIMIT 1"),
                {SqlArg::clause(deleted), SqlArg::clause(shift)}),
        QStringLiteral("number"), QStringLiteral("0"));
}

QFuture<int> ShiftLogic::numberReceipt(const QString &receiptUuid) const
{
    return QueryPattern::column<int>(
        fillSql(QStringLiteral(" WITH ranked AS ( SELECT ROW_NUMBER() OVER (ORDER BY created_at ASC) AS row_num, * "
                               "FROM receipt WHERE shift_uuid = '%1' AND deleted_at IS NULL) SELECT row_num FROM "
                               "ranked WHERE uuid = '%2';"),
                {m_uuid, receiptUuid}),
        QStringLiteral("row_num"), 1, [](const QVariant &v) { return v.toInt(); });
}

QFuture<QList<QString>> ShiftLogic::numberUnpaidOrders() const
{
    return textList(fillSql(QStringLiteral(" SELECT o.number  FROM 'order' o  WHERE o.shift_uuid = '%1' AND "
                                           "o.deleted_at IS NULL AND o.is_paid = 0"),
                            {m_uuid}),
                    QStringLiteral("number"));
}

QFuture<QList<QString>> ShiftLogic::numberOrdersWithUnpaidReceipt() const
{
    return textList(fillSql(QStringLiteral(" SELECT o.number  FROM `receipt` r  JOIN `order` o ON r.order_uuid = "
                                           "o.uuid  WHERE r.is_paid = 0 AND r.deleted_at IS NULL AND r.shift_uuid = "
                                           "'%1' GROUP BY r.order_uuid ORDER BY o.number ASC"),
                            {m_uuid}),
                    QStringLiteral("number"));
}

QFuture<QList<Order>> ShiftLogic::orders() const
{
    return QueryPattern::list<Order>(
        fillSql(QStringLiteral(" SELECT o.*  FROM 'order' o  WHERE o.shift_uuid = '%1' AND o.deleted_at IS NULL"),
                {m_uuid}));
}

QFuture<QList<Receipt>> ShiftLogic::receipts() const
{
    return QueryPattern::list<Receipt>(
        fillSql(QStringLiteral(" SELECT r.*  FROM 'receipt' r  WHERE r.shift_uuid = '%1' AND r.deleted_at IS NULL"),
                {m_uuid}));
}

QFuture<Order> ShiftLogic::previosOrder(const QString &orderUuid) const
{
    return QueryPattern::single<Order>(fillSql(
        QStringLiteral(" SELECT * FROM 'order'  WHERE number = (   SELECT CASE    WHEN o1.number = (SELECT "
                       "MIN(number) FROM 'order' WHERE deleted_at IS NULL )    THEN o1.number + 1   ELSE o1.number - "
                       "1        END        FROM 'order' o1   WHERE o1.uuid = '%1'    AND o1.deleted_at IS NULL   )  "
                       "AND deleted_at IS NULL AND shift_uuid = '%2';"),
        {orderUuid, m_uuid}));
}
