#pragma once

#include <QFuture>

class Recipe;

// Read questions about one recipe, by its id.
class RecipeLogic
{
public:
    explicit RecipeLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

    // The recipe (removed ones too), or a default one (id 0) when none is
    // stored; a failing statement leaves its DBException in the future.
    QFuture<Recipe> recipe() const;

private:
    int m_id = 0;
};
