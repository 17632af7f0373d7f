#pragma once

#include <QFuture>
#include <QList>

class Department;

// Read questions about departments.
class DepartmentLogic
{
public:
    explicit DepartmentLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

    // Every department not removed, in row order; the held id plays no part.
    // A failing statement leaves its DBException in the future.
    QFuture<QList<Department>> departments() const;

private:
    int m_id = 0;
};
