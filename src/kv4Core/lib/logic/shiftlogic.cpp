/*
 * Answers questions about shifts and order numbers with one SELECT per method, run through
 * QueryPattern and returned as a future. The object holds only the uuid, which fillSql puts into
 * the statements that depend on it, so calls need no particular order.
 */
#include "shiftlogic.h"

#include "entities/shift.h"
#include "logic/querypattern.h"

QFuture<Shift> ShiftLogic::shift() const
{
    return QueryPattern::single<Shift>(fillSql(QStringLiteral("SELECT * from `shift` WHERE uuid = '%1'"), {m_uuid}));
}

QFuture<Shift> ShiftLogic::lastGeneral() const
{
    return QueryPattern::single<Shift>(
        QStringLiteral(" SELECT * FROM 'shift' s WHERE s.type = 'general'  ORDER BY created_at DESC LIMIT 1"), {});
}

QFuture<Shift> ShiftLogic::personalByUserId(int userId) const
{
    return QueryPattern::single<Shift>(fillSql(QStringLiteral(" SELECT * FROM 'shift' s WHERE s.type = 'personal' AND "
                                                              "s.user_id = %1 AND s.parent_uuid = '%2' ORDER BY "
                                                              "created_at DESC LIMIT 1"),
                                               {userId, m_uuid}));
}

QFuture<QString> ShiftLogic::maxOrderNumber(bool withDeleted, bool inShift) const
{
    // An empty clause switches the condition off, so deleted orders are counted too.
    const BoundSql deleted{withDeleted ? QString() : QStringLiteral("AND deleted_at IS NULL"), {}};
    const BoundSql shift = inShift ? fillSql(QStringLiteral(" AND shift_uuid = '%1' "), {m_uuid}) : BoundSql{};
    // The NOT NULL test also keeps the WHERE valid when both clauses are empty. If order 57 was
    // followed by a later order numbered 3, the answer is "3".
    return QueryPattern::textColumn(
        fillSql(QStringLiteral(" SELECT number FROM `order`  WHERE number IS NOT NULL  %1 %2  ORDER BY created_at "
                               "DESC LIMIT 1"),
                {SqlArg::clause(deleted), SqlArg::clause(shift)}),
        QStringLiteral("number"), QStringLiteral("0"));
}
