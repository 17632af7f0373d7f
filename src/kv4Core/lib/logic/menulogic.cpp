#include "menulogic.h"

#include "entities/discount.h"
#include "entities/kktpaymentobject.h"
#include "entities/menu.h"
#include "entities/nomenclature.h"
#include "logic/querypattern.h"
#include "logic/truesigngtin.h"
#include "shared/sqlitecompat.h"

namespace {

// The recipe-change groups that apply to menu position %1 in category %2: a
// group with a live rule excluding the position drops out whole.
const char *const GroupsRecipeChangeSql =
    " SELECT STRING_AGG(r.recipe_change_group_id, ',') AS recipe_groups FROM recipe_change_group_rule r   WHERE "
    "r.recipe_change_group_id IN (   SELECT recipe_change_group_id      FROM recipe_change_group_rule           "
    "GROUP BY recipe_change_group_id          HAVING COUNT(CASE WHEN exclude_menu_id = %1 AND deleted_at IS NULL "
    "THEN 1 END) = 0 )   AND ( r.include_menu_category_id = %2 OR  r.include_menu_id = %1) AND r.deleted_at IS "
    "NULL;";

const char *const IsModSql =
    "SELECT  CASE  WHEN COUNT(r.nomenclature_id) > 0 AND recipe_groups IS NOT NULL AND recipe_groups <> '' THEN "
    "true  ELSE false  END AS is_mod FROM recipe r   LEFT JOIN menu m ON r.nomenclature_id = m.nomenclature_id "
    "LEFT JOIN ( SELECT STRING_AGG(recipe_change_group_id, ',') AS recipe_groups FROM recipe_change_group_rule r2 "
    "      WHERE r2.recipe_change_group_id IN (       SELECT recipe_change_group_id       FROM "
    "recipe_change_group_rule        GROUP BY recipe_change_group_id        HAVING COUNT(CASE WHEN exclude_menu_id "
    "= %1 AND deleted_at IS NULL THEN 1 END) = 0)        AND (r2.include_menu_category_id = %2 OR "
    "r2.include_menu_id = %1)        AND r2.deleted_at IS NULL        ) AS aggregated_groups ON true     WHERE m.id "
    "= %1;";

const char *const DiscountMenuSql =
    " SELECT * FROM discount d LEFT JOIN menu_group_rule mgr ON (mgr.owner_uuid =  d.menu_group_uuid  AND "
    "mgr.owner_type = 'menu')  OR (mgr.owner_uuid = d.uuid  AND mgr.owner_type IN ('discount', "
    "'n_plus_one_reward'))    LEFT JOIN menu m ON m.uuid = mgr.menu_uuid LEFT JOIN recipe r ON r.uuid = "
    "mgr.recipe_uuid  WHERE d.type = 'n_plus_one'  AND d.deleted_at IS NULL  AND m.id = %1 AND (r.id = %2 OR 0 = "
    "%2) LIMIT 1";

const char *const MenusPromoSql =
    " SELECT DISTINCT m.id AS menu_id, COALESCE(r.id, 0) AS recipe_id,  COALESCE(d.id, d_wg.id) AS discount_id  "
    "FROM 'menu_group_rule' mgr  LEFT JOIN discount d ON d.menu_group_uuid = mgr.owner_uuid AND mgr.owner_type = "
    "'menu'  AND d.type = 'n_plus_one' AND d.deleted_at IS NULL  LEFT JOIN discount d_wg ON d_wg.uuid = "
    "mgr.owner_uuid AND mgr.owner_type = 'discount'  AND d_wg.type = 'n_plus_one' AND d_wg.deleted_at IS NULL  "
    "LEFT JOIN menu m ON m.uuid = mgr.menu_uuid  LEFT JOIN recipe r ON r.uuid = mgr.recipe_uuid  WHERE "
    "mgr.owner_type IN ('menu', 'discount') AND mgr.is_include = true  AND mgr.deleted_at IS NULL  AND "
    "COALESCE(d.id, d_wg.id) IS NOT NULL AND m.id IS NOT NULL ";

const char *const PromoByDiscountSql =
    " SELECT m.id AS menu_id, COALESCE(r.id, 0) AS recipe_id FROM 'menu_group_rule' mgr  LEFT JOIN discount d ON "
    "d.menu_group_uuid= mgr.owner_uuid AND mgr.owner_type  = 'menu'  LEFT JOIN discount d_wg ON d_wg.uuid= "
    "mgr.owner_uuid  AND mgr.owner_type  = 'discount'  LEFT JOIN menu m ON mgr.menu_uuid = m.uuid  LEFT JOIN "
    "recipe r ON r.uuid = mgr.recipe_uuid  WHERE  mgr.owner_type in('menu','discount')  AND mgr.is_include = true "
    "AND  mgr.deleted_at IS NULL AND ( (d.type = 'n_plus_one' AND d.deleted_at IS NULL AND d.id = %1  AND "
    "mgr.owner_type = 'menu' ) OR (d_wg.type = 'n_plus_one' AND d_wg.deleted_at IS NULL AND d_wg.id = %1 AND  "
    "mgr.owner_type  = 'discount'))";

const char *const TruesignGtinSql =
    " SELECT b.barcode AS gtin,    (SELECT COALESCE(SUM(btr.remain_quantity), 0)     FROM barcode_truesign_remain "
    "btr     WHERE btr.gtin = b.barcode       AND btr.legal_entity_uuid = m.legal_entity_uuid) AS remain_quantity  "
    "FROM menu m  JOIN barcode b ON b.menu_id = m.id    OR (m.nomenclature_id > 0 AND b.nomenclature_id = "
    "m.nomenclature_id)  WHERE m.id = %1 AND b.deleted_at IS NULL AND b.from_truesign = 1  ORDER BY "
    "COALESCE(b.menu_id = m.id, 0) DESC, b.is_main DESC, b.id  LIMIT 1";

QString promoKey(const QSqlQuery &query)
{
    return QStringLiteral("%1-%2").arg(query.value(QStringLiteral("menu_id")).toInt())
        .arg(query.value(QStringLiteral("recipe_id")).toInt());
}

// A value from the first row of a statement that uses STRING_AGG, run as this
// SQLite engine runs it; `noRow` when there is no row.
template <typename T, typename Read>
QFuture<T> aggregatedFirstRow(const BoundSql &statement, const T &noRow, Read read)
{
    return AsyncSQLQuery::run([statement, noRow, read] {
        QSqlQuery query = AsyncSQLQuery::execSync(SqliteCompat::adapted(statement.sql), false, statement.binds);
        const T value = query.first() ? T(read(query)) : noRow;
        QueryPattern::finishRead(query);
        return value;
    });
}

} // namespace

QFuture<Menu> MenuLogic::menu() const
{
    return QueryPattern::single<Menu>(fillSql(QStringLiteral("SELECT * FROM menu WHERE id = %1"), {m_id}));
}

QFuture<Menu> MenuLogic::byNomenclature(int nomenclatureId) const
{
    return QueryPattern::single<Menu>(
        fillSql(QStringLiteral(" SELECT * FROM menu WHERE nomenclature_id = %1 "), {nomenclatureId}));
}

QFuture<Nomenclature> MenuLogic::nomenclature() const
{
    return QueryPattern::single<Nomenclature>(
        fillSql(QStringLiteral(" SELECT nc.*  FROM nomenclature nc  LEFT JOIN menu m ON nc.id = m.nomenclature_id "
                               " WHERE m.id = %1 "),
                {m_id}));
}

QFuture<KktPaymentObject> MenuLogic::kktPaymentObject() const
{
    return QueryPattern::single<KktPaymentObject>(
        fillSql(QStringLiteral("SELECT kpo.* FROM `menu` m LEFT JOIN kkt_payment_object kpo ON "
                               "m.kkt_payment_object_id = kpo.id WHERE m.id = %1"),
                {m_id}));
}

QFuture<Discount> MenuLogic::discountMenu(int recipeId) const
{
    return QueryPattern::single<Discount>(fillSql(QString::fromLatin1(DiscountMenuSql), {m_id, recipeId}));
}

QFuture<QString> MenuLogic::groupsRecipeChange(int menuCategoryId) const
{
    return aggregatedFirstRow<QString>(fillSql(QString::fromLatin1(GroupsRecipeChangeSql), {m_id, menuCategoryId}),
                                       QString(), [](const QSqlQuery &query) {
                                           return query.value(QStringLiteral("recipe_groups")).toString();
                                       });
}

QFuture<bool> MenuLogic::isMod(int menuCategoryId) const
{
    return aggregatedFirstRow<bool>(fillSql(QString::fromLatin1(IsModSql), {m_id, menuCategoryId}), false,
                                    [](const QSqlQuery &query) { return query.value(QStringLiteral("is_mod")).toBool(); });
}

QFuture<QMultiMap<QString, int>> MenuLogic::menusPromo() const
{
    return AsyncSQLQuery::read(QString::fromLatin1(MenusPromoSql), {}, [](QSqlQuery &query) {
        QMultiMap<QString, int> promos;
        while (query.next())
            promos.insert(promoKey(query), query.value(QStringLiteral("discount_id")).toInt());
        return promos;
    });
}

QFuture<QList<QString>> MenuLogic::promoByDiscount(int discountId) const
{
    const BoundSql statement = fillSql(QString::fromLatin1(PromoByDiscountSql), {discountId});
    return AsyncSQLQuery::read(statement.sql, statement.binds, [](QSqlQuery &query) {
        QList<QString> keys;
        while (query.next())
            keys << promoKey(query);
        return keys;
    });
}

QFuture<TruesignGtin> MenuLogic::truesignGtin() const
{
    return QueryPattern::firstRow<TruesignGtin>(
        fillSql(QString::fromLatin1(TruesignGtinSql), {m_id}), TruesignGtin(), [](const QSqlQuery &query) {
            return TruesignGtin{query.value(QStringLiteral("gtin")).toString(),
                                query.value(QStringLiteral("remain_quantity")).toDouble()};
        });
}
