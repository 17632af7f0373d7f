#pragma once

#include <QFuture>

class RecipeChangeTo;

// Read questions about one option of a recipe change, by its id.
class RecipeChangeToLogic
{
public:
    explicit RecipeChangeToLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

    // The option (removed ones too), or a default one (id 0) when none is
    // stored; a failing statement leaves its DBException in the future.
    QFuture<RecipeChangeTo> recipeChangeTo() const;

private:
    int m_id = 0;
};
