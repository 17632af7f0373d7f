#include "storedorders.h"

#include "entities/receiptitemrows.h"
#include "entities/syncentityops.h"
#include "services/syncdb/shared/storedvalues.h"
#include "shared/asyncsqlquery/sqlitestatement.h"

#include <algorithm>
#include <type_traits>

namespace {

// The statements, each with the order's uuid and whether the record belongs
// to the content as the columns after the entity's own. Only these fixed
// texts and the '?' marks are spliced.
const QString OrderRows = QStringLiteral("SELECT o.*, o.uuid AS settle_order, 1 AS settle_content FROM `order` o "
                                         "WHERE o.uuid IN (%1)");
const QString ReceiptRows =
    QStringLiteral("SELECT r.*, r.order_uuid AS settle_order, (r.deleted_at IS NULL AND r.type = 'full') AS "
                   "settle_content FROM receipt r WHERE r.order_uuid IN (%1)");
const QString LineRows = QStringLiteral(
    "SELECT i.*, r.order_uuid AS settle_order, (i.deleted_at IS NULL AND r.type = 'full') AS settle_content "
    "FROM receipt_item i JOIN receipt r ON r.uuid = i.receipt_uuid WHERE r.order_uuid IN (%1)");
const QString ChangeRows = QStringLiteral(
    "SELECT c.*, r.order_uuid AS settle_order, (c.deleted_at IS NULL AND i.deleted_at IS NULL) AS settle_content "
    "FROM receipt_item_recipe_change c JOIN receipt_item i ON i.uuid = c.receipt_item_uuid "
    "JOIN receipt r ON r.uuid = i.receipt_uuid WHERE r.order_uuid IN (%1)");

// Where T's fields sit in rows of `shape`, and the reading of one row into a
// record: a line, which an order has many of, straight into its members
// (ReceiptItemRows), the others by the generic walk.
template <typename T>
QList<int> columnsOf(const QSqlRecord &shape)
{
    if constexpr (std::is_same_v<T, ReceiptItem>)
        return ReceiptItemRows::columns(shape);
    else
        return SyncEntityOps<SyncEntityV2>::rowColumns(T(), shape);
}

template <typename T>
void readInto(T &record, const SqliteStatement &row, const QList<int> &columns)
{
    if constexpr (std::is_same_v<T, ReceiptItem>)
        ReceiptItemRows::read(record, row, columns);
    else
        SyncEntityOps<SyncEntityV2>::fromSqlRow(record, row, columns);
}

template <typename T>
void byUuid(QList<T> &records)
{
    const auto earlier = [](const T &a, const T &b) { return a.uuidValue() < b.uuidValue(); };
    if (!std::is_sorted(records.cbegin(), records.cend(), earlier))
        std::sort(records.begin(), records.end(), earlier);
}

// The place of a record of T in its order's content: the order's row.
Order &placeOf(OrderContent &content, qsizetype &)
{
    return content.order;
}

// A new record at the end of the list `member` of its order's content;
// `last` is the length of the list a record was placed in before. The rows
// of one order come together, so an order's list starts with the room the
// order before took: orders of a point are much alike, and a list is not
// grown row by row.
template <typename T>
auto placeIn(QList<T> OrderContent::*member)
{
    return [member](OrderContent &content, qsizetype &last) -> T & {
        QList<T> &list = content.*member;
        if (list.isEmpty())
            list.reserve(last);
        T &record = list.emplace_back();
        last = list.size();
        return record;
    };
}

// Reads the records of T's table for the orders `part` by `select`, each
// one that belongs to the content into the record `place` gives of its
// order's content (read where it lies, never copied); notes each order's
// first unfit value.
template <typename T, typename Place>
void readPart(const QString &select, const QStringList &part, QHash<QString, StoredOrders::Held> &held, Place place)
{
    SqliteStatement rows(select.arg(SqliteStatement::placeholders(part.size())), false);
    rows.exec(QVariantList(part.cbegin(), part.cend()));
    if (!rows.atRow())
        return;
    const QSqlRecord shape = rows.record();
    const T blank;
    const QList<int> columns = columnsOf<T>(shape);
    const int orderColumn = shape.indexOf(QStringLiteral("settle_order"));
    const int contentColumn = shape.indexOf(QStringLiteral("settle_content"));
    const StoredValues::RowCheck check(T::staticMetaObject, shape);
    qsizetype last = 0;
    const QString table = blank.tableName();
    for (; rows.atRow(); rows.next()) {
        StoredOrders::Held &order = held[rows.value(orderColumn).toString()];
        if (order.unfit.isEmpty()) {
            if (const QString unfit = check.unfit(rows); !unfit.isEmpty())
                order.unfit = QStringLiteral("%1: %2").arg(table, unfit);
        }
        if (rows.value(contentColumn).toLongLong() == 0)
            continue;
        readInto(place(order.content, last), rows, columns);
    }
}

} // namespace

QHash<QString, StoredOrders::Held> StoredOrders::read(const QStringList &orders)
{
    QHash<QString, Held> held;
    held.reserve(orders.size());
    for (qsizetype from = 0; from < orders.size(); from += Batch) {
        const QStringList part = orders.mid(from, Batch);
        // An unfit value is named by the first table that holds one, in this order.
        readPart<Order>(OrderRows, part, held, placeOf);
        readPart<Receipt>(ReceiptRows, part, held, placeIn(&OrderContent::receipts));
        readPart<ReceiptItem>(LineRows, part, held, placeIn(&OrderContent::items));
        readPart<ReceiptItemRecipeChange>(ChangeRows, part, held, placeIn(&OrderContent::recipe_changes));
    }
    for (auto it = held.begin(); it != held.end();) {
        if (it->content.order.uuid.isEmpty()) {
            it = held.erase(it);
            continue;
        }
        byUuid(it->content.receipts);
        byUuid(it->content.items);
        byUuid(it->content.recipe_changes);
        ++it;
    }
    return held;
}
