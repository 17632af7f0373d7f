#include "ordertables.h"

#include "shared/asyncsqlquery/sqlitestatement.h"

namespace OrderTables {

namespace {

const QString OfItems = QStringLiteral(
    "receipt_item_uuid IN (SELECT ri.uuid FROM receipt_item ri JOIN receipt r ON ri.receipt_uuid = r.uuid "
    "WHERE r.order_uuid IN (%1))");
const QString OfReceipts = QStringLiteral("receipt_uuid IN (SELECT r.uuid FROM receipt r WHERE r.order_uuid IN (%1))");
const QString OfOrders = QStringLiteral("order_uuid IN (%1)");

QString placed(const Table &table, qsizetype orderCount)
{
    return belongsTo(table, SqliteStatement::placeholders(orderCount));
}

} // namespace

const QList<Table> &tables()
{
    static const QList<Table> all{
        {QStringLiteral("receipt_item_recipe_change"), OfItems},
        {QStringLiteral("receipt_item_status_at"), OfItems},
        {QStringLiteral("receipt_item"), OfReceipts},
        {QStringLiteral("receipt_payment"), OfReceipts},
        {QStringLiteral("receipt_fiscal"), OfReceipts},
        {QStringLiteral("receipt"), OfOrders},
        {QStringLiteral("order_delivery"), OfOrders},
        {QStringLiteral("max_logs"), OfOrders, true},
        {QStringLiteral("order"), QStringLiteral("uuid IN (%1)")},
    };
    return all;
}

QString deleteStatement(const Table &table, qsizetype orderCount)
{
    return QStringLiteral("DELETE FROM `%1` WHERE %2").arg(table.name, placed(table, orderCount));
}

QString belongsTo(const Table &table, const QString &order)
{
    return table.belongs.arg(order);
}

QString recordsStatement(const Table &table, qsizetype orderCount)
{
    return QStringLiteral("SELECT uuid, updated_at FROM `%1` WHERE %2").arg(table.name, placed(table, orderCount));
}

} // namespace OrderTables
