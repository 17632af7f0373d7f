#include "departmentlogic.h"

#include "entities/department.h"
#include "logic/querypattern.h"

QFuture<QList<Department>> DepartmentLogic::departments() const
{
    return QueryPattern::list<Department>(QStringLiteral("SELECT * FROM department d WHERE d.deleted_at IS NULL"), {});
}
