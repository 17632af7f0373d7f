#include "departmentmodel.h"

#include "logic/querypattern.h"

namespace {

enum DepartmentRole { DepartmentIdRole = 257, DepartmentNameRole, DepartmentCreatedAtRole, DepartmentUpdatedAtRole, DepartmentDeletedAtRole };

const char *const DepartmentSelectSql = "SELECT * FROM department";
const char *const DepartmentPurgeSql = "DELETE FROM department  WHERE deleted_at IS NOT NULL  AND id NOT IN (  SELECT "
                                       "department_id FROM menu WHERE department_id IS NOT NULL) ";

} // namespace

DepartmentModel::DepartmentModel(QObject *parent) : EntityListModel(parent) {}

DepartmentModel::~DepartmentModel() = default;

QHash<int, QByteArray> DepartmentModel::roleNames() const
{
    return {{DepartmentIdRole, "idRole"},
            {DepartmentNameRole, "nameRole"},
            {DepartmentCreatedAtRole, "createdAtRole"},
            {DepartmentUpdatedAtRole, "updatedAtRole"},
            {DepartmentDeletedAtRole, "deletedAtRole"}};
}

QVariant DepartmentModel::roleValue(const Department &department, int role) const
{
    switch (role) {
    case DepartmentIdRole: return department.id;
    case DepartmentNameRole: return department.name;
    case DepartmentCreatedAtRole: return department.created_at;
    case DepartmentUpdatedAtRole: return department.updated_at;
    case DepartmentDeletedAtRole: return department.deleted_at;
    default: return {};
    }
}

void DepartmentModel::indexRows(const QList<Department> &rows)
{
    m_rowById = rowIndex(rows, [](const Department &department) { return department.id; });
}

Department DepartmentModel::departmentById(int id) const
{
    return indexedRow(m_rowById, id);
}

Department DepartmentModel::departmentAt(int row) const
{
    return rowAt(row);
}

VoidFuture DepartmentModel::update(QString)
{
    return reloadFrom([] { return QueryPattern::list<Department>(QString::fromLatin1(DepartmentSelectSql), {}); },
                      "DepartmentModel::update::<lambda_2>::operator ()");
}

VoidFuture DepartmentModel::removeOldEntity(int)
{
    return purge(QString::fromLatin1(DepartmentPurgeSql), "DepartmentModel::removeOldEntity::<lambda_2>::operator ()");
}
