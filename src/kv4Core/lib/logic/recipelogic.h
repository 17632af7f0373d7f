#pragma once

// Read questions about one recipe, by its id.
class RecipeLogic
{
public:
    explicit RecipeLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

private:
    int m_id = 0;
};
