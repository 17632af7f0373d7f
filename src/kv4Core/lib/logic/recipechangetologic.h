#pragma once

// Read questions about one recipe change target, by its id.
class RecipeChangeToLogic
{
public:
    explicit RecipeChangeToLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

private:
    int m_id = 0;
};
