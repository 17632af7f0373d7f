/*
 * Fetches one recipe as a single-row query keyed on the held id.
 */
#include "recipelogic.h"

#include "entities/recipe.h"
#include "logic/querypattern.h"

QFuture<Recipe> RecipeLogic::recipe() const
{
    return QueryPattern::single<Recipe>(fillSql(QStringLiteral(" SELECT r.*  FROM recipe r  WHERE r.id = '%1'"), {m_id}));
}
