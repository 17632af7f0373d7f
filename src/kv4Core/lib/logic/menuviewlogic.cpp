#include "menuviewlogic.h"

#include "logic/menuviewsql.h"
#include "logic/querytext.h"
#include "logic/resultcolumns.h"
#include "logic/sqlitefeatures.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

QString MenuViewLogic::statement(bool orderedAggregates)
{
    // One row per item: its lines in the order and its kegs on taps arrive
    // already counted, so neither multiplies the other.
    return QStringLiteral("WITH %1, %2 SELECT %3, %4 %5 "
                          "LEFT JOIN discounts_agg da ON m.uuid = da.menu_uuid "
                          "LEFT JOIN discounts_agg_without_group da_wg ON m.uuid = da_wg.menu_uuid "
                          "WHERE m.deleted_at IS NULL AND m.is_active GROUP BY m.id "
                          "ORDER BY COALESCE(m.sort_position, 2147483647), m.id")
        .arg(MenuViewSql::modificationCheck(), MenuViewSql::discountAggregates(orderedAggregates),
             MenuViewSql::menuColumns(), MenuViewSql::discountColumns(), MenuViewSql::menuJoins());
}

QFuture<QList<MenuRow>> MenuViewLogic::menuView(const QString &orderUuid) const
{
    return AsyncSQLQuery::run([orderUuid] {
        const BoundSql bound = fillSql(statement(SqliteFeatures::orderedAggregates()), {orderUuid});
        QSqlQuery query = AsyncSQLQuery::execSync(bound.sql, false, bound.binds);
        const ResultColumns columns(query);
        QList<MenuRow> rows;
        while (query.next()) {
            MenuRow row;
            row.fromSqlQuery(query, columns);
            rows << row;
        }
        return rows;
    });
}
