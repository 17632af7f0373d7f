#pragma once

// Read questions about departments.
class DepartmentLogic
{
public:
    explicit DepartmentLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

private:
    int m_id = 0;
};
