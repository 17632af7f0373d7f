#include "tapmenuviewlogic.h"

#include "logic/menuviewsql.h"
#include "logic/resultcolumns.h"
#include "logic/sqlitefeatures.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

QString TapMenuViewLogic::statement(bool orderedAggregates)
{
    return QStringLiteral(
               " WITH %1 SELECT t.id as tap_id, t.name as tap_name, k.id as keg_id, k.uuid as keg_uuid, k.quantity, "
               "k.menu_id as keg_menu_id, k.used_quantity, k.markcode, k.rotted_at, min(k.rotted_at, k.expired_at) "
               "as expired_min_date, m.price, m.name as menu_name, m.legal_entity_uuid, m.description as "
               "menu_description, m.measurement, m.is_bulk, m.kkt_payment_object_id, m.is_favorite, m.is_stopped, "
               "m.stopped_comment, n.sale_specification, n.type, %2 FROM tap t "
               "LEFT JOIN keg k ON k.tap_id = t.id AND k.deleted_at IS NULL AND k.quantity > k.used_quantity "
               "LEFT JOIN menu m ON m.id = k.menu_id LEFT JOIN nomenclature n ON n.id = m.nomenclature_id "
               "LEFT JOIN discounts_agg da ON m.uuid = da.menu_uuid "
               "LEFT JOIN discounts_agg_without_group da_wg ON m.uuid = da_wg.menu_uuid "
               "WHERE t.deleted_at IS NULL")
        .arg(MenuViewSql::discountAggregates(orderedAggregates), MenuViewSql::discountColumns());
}

QFuture<QList<TapMenuRow>> TapMenuViewLogic::tapMenuView() const
{
    return AsyncSQLQuery::run([] {
        QSqlQuery query = AsyncSQLQuery::execSync(statement(SqliteFeatures::orderedAggregates()), false);
        const ResultColumns columns(query);
        QList<TapMenuRow> rows;
        while (query.next()) {
            TapMenuRow row;
            row.fromSqlQuery(query, columns);
            rows << row;
        }
        return rows;
    });
}
