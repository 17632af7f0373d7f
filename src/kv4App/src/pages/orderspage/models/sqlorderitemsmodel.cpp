/*
 * Loads the item lines of one order from the database and serves them to its card by role.
 * Construction or a change of a receipt table asks for an update; templateUpdate() then builds the
 * statement from the current configuration, reads the rows and passes them to setRows(), which
 * touches only the lines that differ. Loads are numbered so that an overtaken result does not
 * replace newer lines. Grouping happens in the SQL, and data() only chooses which of the two
 * quantities to show.
 */
#include "sqlorderitemsmodel.h"

#include "pages/orderspage/models/boardtables.h"
#include "pages/orderspage/models/departmentlist.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/asyncsqlquery/sqlitestatement.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"

#include <QSqlQuery>

namespace {

// Like items (same menu entry, recipe and status) in one line, unless the item
// must stay alone: bulk, changed recipe, marked goods, or a non-simple sale.
// The order's quantity per menu entry comes from one grouped pass over the
// order's items, joined by menu entry, rather than a subquery per item line.
// Placeholders: the order uuid twice, then the department clause.
const QString &mergingStatement()
{
    // The group key is the menu id, or the item's own uuid when it must stay alone. Two ordinary
    // items of menu entry 7 with quantities 1 and 2, the same recipe and the same status give one
    // line with group_quantity 3. The ungrouped columns, uuid and comment among them, come from
    // one item of the group.
    static const QString sql = QStringLiteral(
        "SELECT  CASE WHEN (m.is_bulk OR ri.is_recipe_change OR kpo.system_code == 31 OR   kpo.system_code == 33 OR "
        "n.sale_specification != 'simple') THEN ri.uuid   ELSE ri.menu_id END AS group_id, SUM(ri.quantity) AS "
        "group_quantity,  ri.*, o.uuid as order_uuid, m.name, ri.recipe_id, d.color,  m.measurement, recipe.name AS "
        "recipe_name,  (SELECT name FROM recipe   where id = ri.recipe_id) AS recipe_name, n.sale_specification,  "
        "menu_totals.total AS total_by_menu_id,  EXISTS (     SELECT 1 FROM receipt_item_recipe_change rir         "
        "WHERE rir.receipt_item_uuid = ri.uuid AND rir.deleted_at IS NULL     ) AS is_have_mod  FROM receipt_item ri "
        "LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid  LEFT JOIN `order` o ON r.order_uuid = o.uuid  LEFT JOIN "
        "(SELECT ri2.menu_id AS menu_id, SUM(ri2.quantity) AS total FROM receipt_item ri2 JOIN receipt r2 ON "
        "ri2.receipt_uuid = r2.uuid JOIN `order` o2 ON r2.order_uuid = o2.uuid  WHERE o2.uuid = ? AND ri2.deleted_at "
        "IS NULL GROUP BY ri2.menu_id) menu_totals ON menu_totals.menu_id = ri.menu_id  LEFT JOIN menu m ON "
        "ri.menu_id = m.id  LEFT JOIN nomenclature n ON m.nomenclature_id = n.id  LEFT JOIN kkt_payment_object kpo ON "
        "m.kkt_payment_object_id = kpo.id  LEFT JOIN department d ON m.department_id = d.id LEFT JOIN recipe ON "
        "ri.recipe_id = recipe.id  WHERE o.uuid = ? AND ri.deleted_at IS NULL AND ri.return_uuid IS NULL AND r.type != "
        "'advance' AND r.type != 'pre_payment' AND ri.in_work = 1 AND r.type != 'return' AND r.deleted_at IS NULL %1 "
        "GROUP BY group_id, recipe_id, ri.status ORDER BY created_at ASC;");
    return sql;
}

// Every item a line of its own. Placeholders: the order uuid, then the department clause.
const QString &plainStatement()
{
    // Selects quantity a second time as group_quantity, so that fromSqlQuery finds the same column
    // names as in the merging statement.
    static const QString sql = QStringLiteral(
        "SELECT ri.uuid, ri.quantity, ri.comment, ri.quantity AS group_quantity, ri.created_at, ri.status, m.name, "
        "m.measurement, d.color, recipe.name AS recipe_name FROM   receipt_item ri  LEFT JOIN receipt r ON "
        "ri.receipt_uuid = r.uuid  LEFT JOIN menu m ON ri.menu_id = m.id  LEFT JOIN department d ON m.department_id = "
        "d.id LEFT JOIN recipe ON ri.recipe_id = recipe.id  WHERE ri.in_work = 1 AND r.type != 'advance' AND r.type != "
        "'pre_payment' AND r.type != 'return' AND r.order_uuid = ? AND r.deleted_at IS NULL AND   ri.deleted_at IS NULL "
        "%1 AND ri.return_uuid IS NULL  ORDER BY ri.created_at ASC;");
    return sql;
}

} // namespace

SqlOrderItemsModel::SqlOrderItemsModel(const AppEnv *env, const QString &orderUuid, QObject *parent)
    : AbstractViewModel<SqlOrderItem>(parent), env(env), orderUuid(orderUuid)
{
    // Switched on before the first update(), since a model that is switched off only remembers a
    // reload.
    enable();
    connect(env, &AppEnv::tablesChanged, this, &SqlOrderItemsModel::onTablesChanged);
    update();
}

SqlOrderItemsModel::~SqlOrderItemsModel() = default;

// A change set without a receipt table is ignored, which spares every open card a query when only
// an order's status moves.
void SqlOrderItemsModel::onTablesChanged(const TableSet &tables)
{
    if (tables.intersects(itemTables()))
        update();
}

std::pair<QString, QVariantList> SqlOrderItemsModel::query(const QString &orderUuid, const TermianlConfig &config)
{
    const QVariantList departments = departmentIds(config.departmentsId);
    // No departments means no clause, so items of all departments are shown. With the clause, an
    // item whose menu entry has no department drops out, because its d.id is NULL.
    const QString departmentClause =
        departments.isEmpty() ? QString() : QStringLiteral("AND d.id IN (%1)").arg(SqliteStatement::placeholders(departments.size()));
    // The values must follow the order of the placeholders: for order A and departments 3 and 5
    // they are A, A, 3, 5 here, but A, 3, 5 for the plain statement, which names the order once.
    if (config.is_group_receipt_item)
        return {mergingStatement().arg(departmentClause), QVariantList{orderUuid, orderUuid} + departments};
    return {plainStatement().arg(departmentClause), QVariantList{orderUuid} + departments};
}

QFuture<void> SqlOrderItemsModel::templateUpdate()
{
    // The configuration is read anew for each load, so changed departments or grouping take effect
    // with the next one.
    const auto [sql, binds] = query(orderUuid, env->terminalConfig.get());
    // Numbered before the read starts, so that acceptLoad() can tell this result from that of a
    // later load.
    const quint64 load = beginLoad();
    // Captures nothing of the model: the rows are collected into a separate list and reach the
    // model only after the relay.
    const auto readItems = [](QSqlQuery &query) {
        QList<SqlOrderItem> items;
        while (query.next())
            items << SqlOrderItem::fromSqlQuery(query);
        return items;
    };
    // The result is relayed to this model's thread before the rows are touched, as views may be
    // reading them there. A failed read is logged and leaves the lines shown as they were.
    return AsyncSQLQuery::readThen(sql, binds, readItems, [this, load](QFuture<QList<SqlOrderItem>> read) {
        return FutureRelay::on(this, read, [this, load](QFuture<QList<SqlOrderItem>> got) {
            return got
                .then([this, load](QList<SqlOrderItem> items) {
                    if (acceptLoad(load))
                        setRows(std::move(items));
                })
                .onFailed([](const AppException &e) {
                    KV_LOG(LogWarning, "SqlOrderItemsModel::templateUpdate::<lambda_3>::operator ()",
                           "[VMODEL][ORDER_ITEM] op=load status=error msg=" << e.text() << " desc=" << e.description());
                });
        });
    });
}

QVariant SqlOrderItemsModel::data(const QModelIndex &index, int role) const
{
    // A row past the end gives an empty value instead of reading outside the list.
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const SqlOrderItem &item = rows.at(index.row());
    switch (role) {
    case UuidRole:
        return item.uuid;
    case QuantityRole:
        // The setting is read at the time of the call, not remembered from the load. Lines read by
        // the plain statement carry the same number in both fields, so they show correctly either
        // way.
        return env->terminalConfig.get().is_group_receipt_item ? item.groupQuantity : item.quantity;
    case CreatedAtRole:
        return item.createdAt;
    case MenuNameRole:
        // Name "Pizza" with recipe "Thin" shows as "Pizza(Thin)". Both texts go into one arg()
        // call, so a "%2" inside a name is not taken for a placeholder.
        return item.recipeName.isEmpty() ? item.name : QStringLiteral("%1(%2)").arg(item.name, item.recipeName);
    case DepartmentColorRole:
        return item.color;
    case StatusRole:
        return item.status;
    case MeasurementRole:
        return item.measurement;
    case CommentRole:
        return item.comment;
    default:
        return {};
    }
}

QHash<int, QByteArray> SqlOrderItemsModel::roleNames() const
{
    // QML delegates bind to these names, so renaming one here means changing the delegates too.
    return {{UuidRole, "uuidRole"},
            {QuantityRole, "quantityRole"},
            {CreatedAtRole, "createdAtRole"},
            {MenuNameRole, "menuNameRole"},
            {DepartmentColorRole, "departmentColorRole"},
            {StatusRole, "statusRole"},
            {MeasurementRole, "measurementRole"},
            {CommentRole, "commentRole"}};
}
