#include "menurow.h"

#include "logic/menuviewsql.h"
#include "logic/resultcolumns.h"

void MenuRow::fromSqlQuery(const QSqlQuery &query, const ResultColumns &columns)
{
    readMenuColumns(query, columns);
    have_discount = columns.toBool(query, "have_discount");
    have_rewards = columns.toBool(query, "have_rewards");
    n_plus_one_quantities = MenuViewSql::sortedQuantities(columns.toJsonArray(query, "n_plus_one_quantities"));
}
