#include "sqlordersviewmodel.h"

#include "pages/orderspage/models/boardtables.h"
#include "pages/orderspage/models/departmentlist.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/asyncsqlquery/sqlitestatement.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"

#include <QSet>
#include <QSqlQuery>

#include <utility>

namespace {

// Keeps an order when at least one of its items in work belongs to one of the
// listed departments. Placeholder: the department list.
const QString &departmentSubquery()
{
    static const QString sql = QStringLiteral(
        " SELECT COUNT(*) FROM receipt_item ri2  LEFT JOIN receipt r2 ON ri2.receipt_uuid = r2.uuid  LEFT JOIN 'order' "
        "o2 ON r2.order_uuid = o2.uuid  LEFT JOIN menu m ON ri2.menu_id = m.id  LEFT JOIN department d ON "
        "m.department_id = d.id  WHERE o2.uuid = o.uuid AND d.id IN (%1) AND r2.deleted_at IS NULL AND r2.type != "
        "'advance' AND r2.type != 'pre_payment' AND r2.type != 'return' AND ri2.return_uuid IS NULL AND ri2.deleted_at "
        "IS NULL AND ri2.in_work = 1 AND o2.deleted_at IS NULL ");
    return sql;
}

// The orders of one shift with their counts of items in work. Placeholders: the
// shift uuid, then the filter of one order, the paid filter and the department
// filter. The inner query counts each order's items, walking the shift's
// orders in the order of the shift's index (`o.created_at, o.rowid` make the
// same groups as `o.uuid` and need no sorting; one order is found by its
// uuid's own index); the place and waiter are then joined once per order
// instead of once per item. A place stored twice joins an order more than
// once: the outer sums then count each item once per joined row, as a join of
// the place on every item line does.
const QString &ordersStatement()
{
    static const QString sql = QStringLiteral(
        " SELECT   g.uuid, g.number, g.created_at, g.status, t.name AS table_name,   h.name AS hall_name, u.firstname "
        "AS user_firstname,   u.lastname AS user_lastname, SUM( g.ri_count ) AS ri_count,   SUM( g.ri_ready_count ) "
        "AS ri_ready_count,   SUM( g.ri_preparing_count ) AS ri_preparing_count  FROM ( SELECT   o.rowid AS "
        "order_row, o.uuid, o.number, o.created_at, o.status, o.table_uuid, o.created_by, count( ri.uuid ) AS "
        "ri_count,   SUM(CASE WHEN ri.status = 'ready' THEN 1 ELSE 0 END) AS ri_ready_count,   SUM(CASE WHEN "
        "ri.status = 'preparing' THEN 1 ELSE 0 END) AS ri_preparing_count  FROM 'order' o  LEFT JOIN receipt r ON "
        "r.order_uuid = o.uuid  LEFT JOIN receipt_item ri ON ri.receipt_uuid = r.uuid  WHERE ri.in_work = 1 AND "
        "r.type != 'advance' AND r.type != 'pre_payment' AND r.type != 'return' AND ri.return_uuid IS NULL AND "
        "ri.deleted_at IS NULL AND r.deleted_at IS    NULL AND o.deleted_at IS NULL AND o.shift_uuid = ? %1 %2 %3 "
        "GROUP BY o.created_at, o.rowid ) g  LEFT JOIN 'table' t ON g.table_uuid = t.uuid  LEFT JOIN hall h ON "
        "t.hall_uuid = h.uuid  LEFT JOIN user_general u ON g.created_by = u.id  GROUP BY g.order_row  ORDER BY "
        "g.created_at ASC, g.uuid ASC ");
    return sql;
}

// The board's rows of a result, in its order; an order already given out is
// no longer on the board.
QList<SqlOrder> readOrders(QSqlQuery &query)
{
    QList<SqlOrder> orders;
    while (query.next()) {
        SqlOrder order = SqlOrder::fromSqlQuery(query);
        if (order.statusName != QLatin1String("given"))
            orders << order;
    }
    return orders;
}

void logLoadFailure(const AppException &e)
{
    KV_LOG(LogWarning, "SqlOrdersViewModel::templateUpdate::<lambda_3>::operator ()",
           "[VMODEL][ORDER] op=load status=error msg=" << e.text() << " desc=" << e.description());
}

} // namespace

SqlOrdersViewModel::SqlOrdersViewModel(const AppEnv *env, QObject *parent)
    : AbstractViewModel<SqlOrder>(parent), env(env)
{
    enable();
    connect(env, &AppEnv::tablesChanged, this, &SqlOrdersViewModel::onTablesChanged);
    connect(env, &AppEnv::rowsChanged, this, &SqlOrdersViewModel::onRowsChanged);
    // The variable announces its changes on the environment's thread; the
    // model's own thread is the same one, so this is a direct call.
    connect(&env->generalShift, &PrivateEnvVariable::changed, this, [this] { update(); });
}

// The item models have no parent; those still held go with the board.
SqlOrdersViewModel::~SqlOrdersViewModel()
{
    qDeleteAll(itemModels);
    for (const QPointer<SqlOrderItemsModel> &model : std::as_const(retiredItemModels))
        delete model.data();
}

// While an order's row is being read again, the reload waits for it (several
// changes meanwhile make one reload): the row is shown first, without the
// whole board being read beside it.
void SqlOrdersViewModel::onTablesChanged(const TableSet &tables)
{
    if (!tables.intersects(boardTables()))
        return;
    if (refreshesUnderWay > 0)
        reloadOwed = true;
    else
        update();
}

void SqlOrdersViewModel::onRowsChanged(const QString &table, const QStringList &uuids)
{
    if (table != QLatin1String("order"))
        return;
    for (const QString &uuid : uuids)
        refreshOrder(uuid);
}

std::pair<QString, QVariantList> SqlOrdersViewModel::query(const QString &shiftUuid, const TermianlConfig &config,
                                                           const QString &orderUuid)
{
    const QVariantList departments = departmentIds(config.departmentsId);
    const QString orderFilter = orderUuid.isNull() ? QString() : QStringLiteral("AND o.uuid = ? ");
    const QString paidFilter = config.is_show_non_paid_orders ? QString() : QStringLiteral("AND o.is_paid = 1 ");
    const QString departmentFilter =
        departments.isEmpty() ? QString()
                              : QStringLiteral("AND (%1) > 0").arg(departmentSubquery().arg(SqliteStatement::placeholders(departments.size())));
    QVariantList binds{shiftUuid};
    if (!orderUuid.isNull())
        binds << orderUuid;
    return {ordersStatement().arg(orderFilter, paidFilter, departmentFilter), binds + departments};
}

QFuture<void> SqlOrdersViewModel::templateUpdate()
{
    const QString shiftUuid = env->generalShift.get().uuidValue();
    if (shiftUuid.isEmpty())
        return QtFuture::makeReadyFuture();
    const auto [sql, binds] = query(shiftUuid, env->terminalConfig.get());

    const quint64 load = beginLoad();
    return AsyncSQLQuery::readThen(sql, binds, readOrders, [this, load](QFuture<QList<SqlOrder>> read) {
        return FutureRelay::on(this, read, [this, load](QFuture<QList<SqlOrder>> got) {
            return got
                .then([this, load](QList<SqlOrder> orders) {
                    if (acceptLoad(load))
                        apply(std::move(orders));
                })
                .onFailed([](const AppException &e) { logLoadFailure(e); });
        });
    });
}

// Numbered like a reload: the reload that follows the change was started
// later and so is still applied, while one started before gives way to it.
void SqlOrdersViewModel::refreshOrder(const QString &uuid)
{
    const QString shiftUuid = env->generalShift.get().uuidValue();
    if (shiftUuid.isEmpty() || indexOf(uuid) < 0)
        return;
    const auto [sql, binds] = query(shiftUuid, env->terminalConfig.get(), uuid);

    const quint64 load = beginLoad();
    ++refreshesUnderWay;
    AsyncSQLQuery::readThen(sql, binds, readOrders, [this, load, uuid](QFuture<QList<SqlOrder>> read) {
        return FutureRelay::on(this, read, [this, load, uuid](QFuture<QList<SqlOrder>> got) {
            return got
                .then([this, load, uuid](QList<SqlOrder> found) {
                    if (acceptLoad(load))
                        applyOrder(uuid, found.isEmpty() ? std::nullopt : std::optional(found.first()));
                })
                .onFailed([](const AppException &e) { logLoadFailure(e); })
                // Runs on a cancellation too, also the one `on` makes when
                // this model is gone: the guard is read on this model's thread.
                .then([guard = QPointer<QObject>(this), this](const QFuture<void> &) {
                    if (guard && --refreshesUnderWay == 0 && std::exchange(reloadOwed, false))
                        update();
                });
        });
    });
}

void SqlOrdersViewModel::applyOrder(const QString &uuid, std::optional<SqlOrder> order)
{
    const qsizetype at = indexOf(uuid);
    if (at < 0)
        return;
    const SqlOrder &shown = rows.at(at);
    // Rows are sorted by creation time: a row that would move is left to the reload.
    if (order && order->createdAt != shown.createdAt)
        return;
    // The order's item model stays in `itemModels`; a row that left the board
    // lets it go with the reload that follows.
    setRow(at, std::move(order));
}

void SqlOrdersViewModel::apply(QList<SqlOrder> orders)
{
    for (const QPointer<SqlOrderItemsModel> &model : std::as_const(retiredItemModels)) {
        if (model)
            model->deleteLater();
    }
    retiredItemModels.clear();
    setRows(std::move(orders));
    dropStaleItemModels();
}

SqlOrderItemsModel *SqlOrdersViewModel::itemModel(const QString &uuid) const
{
    auto found = itemModels.constFind(uuid);
    if (found != itemModels.constEnd())
        return found.value();
    auto *model = new SqlOrderItemsModel(env, uuid, nullptr);
    itemModels.insert(uuid, model);
    return model;
}

void SqlOrdersViewModel::dropStaleItemModels()
{
    QSet<QString> listed;
    for (const SqlOrder &order : std::as_const(rows))
        listed.insert(order.uuid);
    for (auto it = itemModels.begin(); it != itemModels.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        retiredItemModels << detach(it.value());
        it = itemModels.erase(it);
    }
}

void SqlOrdersViewModel::holdItemModel(QObject *model, QObject *holder)
{
    auto *items = qobject_cast<SqlOrderItemsModel *>(model);
    if (!items || !holder)
        return;
    ++holders[items];
    connect(holder, &QObject::destroyed, this, [this, items = QPointer<SqlOrderItemsModel>(items)] {
        if (items)
            releaseItemModel(items);
    });
}

// A model still listed goes at once: the card that held it is gone. One whose
// order has left the board is already among the retired ones.
void SqlOrdersViewModel::releaseItemModel(SqlOrderItemsModel *model)
{
    auto held = holders.find(model);
    if (held == holders.end() || --held.value() > 0)
        return;
    holders.erase(held);
    const QString uuid = itemModels.key(model);
    if (uuid.isNull())
        return;
    itemModels.remove(uuid);
    detach(model)->deleteLater();
}

SqlOrderItemsModel *SqlOrdersViewModel::detach(SqlOrderItemsModel *model)
{
    model->disable();
    disconnect(env, nullptr, model, nullptr);
    holders.remove(model);
    return model;
}

void SqlOrdersViewModel::enableItemModels()
{
    for (SqlOrderItemsModel *model : std::as_const(itemModels))
        model->enable();
}

void SqlOrdersViewModel::disableItemModels()
{
    for (SqlOrderItemsModel *model : std::as_const(itemModels))
        model->disable();
}

QVariant SqlOrdersViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const SqlOrder &order = rows.at(index.row());
    switch (role) {
    case UuidRole: return order.uuid;
    case NumberRole: return order.number;
    case CreatedAtRole: return order.createdAt;
    case TableNameRole: return order.tableName;
    case HallNameRole: return order.hallName;
    case UserFirstNameRole: return order.userFirstName;
    case UserLastNameRole: return order.userLastName;
    case StatusNameRole: return order.statusName;
    case ItemCountRole: return order.itemCount;
    case ItemCountReadyRole: return order.itemCountReady;
    case ItemCountPreparingRole: return order.itemCountPreparing;
    case CanFinishRole: return order.itemCount == order.itemCountReady;
    case ItemModelRole: return QVariant::fromValue(itemModel(order.uuid));
    default: return {};
    }
}

QHash<int, QByteArray> SqlOrdersViewModel::roleNames() const
{
    return {{UuidRole, "uuidRole"},
            {NumberRole, "numberRole"},
            {CreatedAtRole, "createdAtRole"},
            {TableNameRole, "tableNameRole"},
            {HallNameRole, "hallNameRole"},
            {UserFirstNameRole, "userFirstNameRole"},
            {UserLastNameRole, "userLastNameRole"},
            {StatusNameRole, "statusNameRole"},
            {ItemCountRole, "itemCountRole"},
            {ItemCountReadyRole, "itemCountReadyRole"},
            {ItemCountPreparingRole, "itemCountPreparingRole"},
            {CanFinishRole, "canFinishRole"},
            {ItemModelRole, "itemModelRole"}};
}
