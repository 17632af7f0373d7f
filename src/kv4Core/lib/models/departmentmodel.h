#pragma once

#include "entities/department.h"
#include "models/entitylistmodel.h"

#include <QHash>

// Every department of table `department` (removed ones too), in the table's
// order, with an index from department id to row.
class DepartmentModel : public EntityListModel<Department>
{
    Q_OBJECT
public:
    explicit DepartmentModel(QObject *parent = nullptr);
    ~DepartmentModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the department with that id (the last row of that id); a
    // default department when none has it.
    Department departmentById(int id) const;
    // A copy of the department at that row; a default department outside the list.
    Department departmentAt(int row) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the removed departments no menu position belongs to; the day
    // count is not used and the list keeps its rows until the next update.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const Department &department, int role) const override;
    void indexRows(const QList<Department> &rows) override;

private:
    QHash<int, int> m_rowById;
};
