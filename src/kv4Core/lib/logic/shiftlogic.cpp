#include "shiftlogic.h"

#include "entities/shift.h"
#include "logic/querypattern.h"

QFuture<Shift> ShiftLogic::shift() const
{
    return QueryPattern::single<Shift>(fillSql(QStringLiteral("SELECT * from `shift` WHERE uuid = '%1'"), {m_uuid}));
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

namespace {

QFuture<QList<QString>> numbers(const BoundSql &statement)
{
    return AsyncSQLQuery::read(statement.sql, statement.binds, [](QSqlQuery &query) {
        QList<QString> numbers;
        while (query.next())
            numbers << query.value(QStringLiteral("number")).toString();
        return numbers;
    });
}

} // namespace

QFuture<QList<QString>> ShiftLogic::numberUnpaidOrders() const
{
    return numbers(fillSql(QStringLiteral(" SELECT o.number  FROM 'order' o  WHERE o.shift_uuid = '%1' AND "
                                          "o.deleted_at IS NULL AND o.is_paid = 0"),
                           {m_uuid}));
}

QFuture<QList<QString>> ShiftLogic::numberOrdersWithUnpaidReceipt() const
{
    return numbers(fillSql(QStringLiteral(" SELECT o.number  FROM `receipt` r  JOIN `order` o ON r.order_uuid = o.uuid "
                                          " WHERE r.is_paid = 0 AND r.deleted_at IS NULL AND r.shift_uuid = '%1' GROUP "
                                          "BY r.order_uuid ORDER BY o.number ASC"),
                           {m_uuid}));
}
