/*
 * Looks up recipe changes by id or uuid as whole records, and collects the ids of one type as
 * plain numbers. The single lookups go through QueryPattern, while the id list reads its rows
 * itself.
 */
#include "recipechangelogic.h"

#include "entities/recipechange.h"
#include "logic/querypattern.h"

QFuture<RecipeChange> RecipeChangeLogic::byId(int recipeChangeId) const
{
    return QueryPattern::single<RecipeChange>(
        fillSql(QStringLiteral("SELECT * from `recipe_change` WHERE id = '%1'"), {recipeChangeId}));
}

QFuture<RecipeChange> RecipeChangeLogic::recipeChange() const
{
    return QueryPattern::single<RecipeChange>(
        fillSql(QStringLiteral("SELECT * from `recipe_change` WHERE uuid = '%1'"), {m_uuid}));
}

QFuture<QList<int>> RecipeChangeLogic::listChangeId() const
{
    return AsyncSQLQuery::read(QStringLiteral("SELECT id FROM 'recipe_change' WHERE type = 'change'"), {},
                               [](QSqlQuery &query) {
                                   QList<int> ids;
                                   // The loop makes the first next() call itself; with no matching
                                   // rows the list stays empty.
                                   while (query.next())
                                       ids << query.value(QStringLiteral("id")).toInt();
                                   return ids;
                               });
}
