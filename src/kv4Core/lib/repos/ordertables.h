#pragma once

#include <QList>
#include <QString>

// The one list of the tables an order's records live in, and how a row of
// each belongs to an order. Everything that takes an order whole (a hard
// removal, its removal marks and forgotten journal rows, the retention purge)
// walks this list: a table added to an order is added here once.
namespace OrderTables {

struct Table
{
    // The table's own name (a name of this fixed list, safe to splice).
    QString name;
    // The condition on the table's rows (no alias) that holds for the rows of
    // the orders whose uuids are bound at "%1" (one '?' per order).
    QString belongs;
    // Records kept when the order is removed by hand: they report what
    // happened in the hall whatever became of the order.
    bool keptByRemoval = false;
};

// Every table, children before the tables they refer to, the order last.
const QList<Table> &tables();
// The statements bind the orders' uuids once, in order.
// The statement that deletes `table`'s rows of `orderCount` orders.
QString deleteStatement(const Table &table, qsizetype orderCount);
// The select of the uuid and "updated_at" of `table`'s rows of `orderCount` orders.
QString recordsStatement(const Table &table, qsizetype orderCount);
// The condition on `table`'s rows (no alias) that holds for the rows of the
// order whose uuid the SQL expression `order` gives (a column of an outer
// query, or a select of uuids), for statements that relate the rows to
// orders in SQL; `order` is a name of the caller's own fixed text.
QString belongsTo(const Table &table, const QString &order);

} // namespace OrderTables
