#include "shiftlogic.h"

#include "logic/querypattern.h"

QFuture<Shift> ShiftLogic::shift() const
{
    return QueryPattern::single<Shift>(fillSql(QStringLiteral("SELECT * from `shift` WHERE uuid = '%1'"), {m_uuid}));
}
