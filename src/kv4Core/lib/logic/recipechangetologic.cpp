/*
 * Fetches one recipe change option as a single-row query keyed on the held id.
 */
#include "recipechangetologic.h"

#include "entities/recipechangeto.h"
#include "logic/querypattern.h"

QFuture<RecipeChangeTo> RecipeChangeToLogic::recipeChangeTo() const
{
    return QueryPattern::single<RecipeChangeTo>(
        fillSql(QStringLiteral("SELECT * from `recipe_change_to` WHERE id = '%1'"), {m_id}));
}
