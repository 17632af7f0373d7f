#pragma once

// Read questions about one menu position, by its id.
class MenuLogic
{
public:
    explicit MenuLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

private:
    int m_id = 0;
};
