#include "queryindexes.h"

#include "shared/logmessage.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

namespace {

struct Index
{
    const char *name;
    const char *table;
    const char *columns;
};

// Joins and filters of the board's statements: an order's receipts and a
// receipt's items (each carrying the columns the board counts by, so that the
// board reads no receipt or item row of its own), the open orders of a shift in their order, the place of an
// order, an item's recipe changes, and the menu entry's recipe and
// nomenclature of an item line. The menu and receipt item views join receipt
// items by menu position and menu-group rules by menu item.
constexpr Index indexes[] = {
    {"idx_receipt_order_uuid", "receipt", "order_uuid, deleted_at, type, uuid"},
    {"idx_receipt_item_receipt_uuid", "receipt_item", "receipt_uuid, in_work, deleted_at, return_uuid, status, uuid"},
    {"idx_order_shift_uuid_created_at", "order", "shift_uuid, created_at"},
    {"idx_table_uuid", "table", "uuid"},
    {"idx_hall_uuid", "hall", "uuid"},
    {"idx_receipt_item_recipe_change_item_uuid", "receipt_item_recipe_change", "receipt_item_uuid"},
    {"idx_recipe_id", "recipe", "id"},
    {"idx_nomenclature_id", "nomenclature", "id"},
    {"idx_receipt_item_menu_id", "receipt_item", "menu_id, deleted_at"},
    {"idx_menu_group_rule_menu_uuid", "menu_group_rule", "menu_uuid, owner_type"},
};

bool hasTable(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    query.addBindValue(table);
    return query.exec() && query.next();
}

} // namespace

int QueryIndexes::ensure(const QSqlDatabase &db)
{
    int standing = 0;
    for (const Index &index : indexes) {
        const QString table = QLatin1String(index.table);
        if (!hasTable(db, table))
            continue;
        QSqlQuery query(db);
        const QString sql = QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON `%2` (%3)")
                                .arg(QLatin1String(index.name), table, QLatin1String(index.columns));
        if (query.exec(sql)) {
            ++standing;
            continue;
        }
        KV_LOG(LogWarning, "QueryIndexes::ensure",
               "[DB] op=index status=error name=" << QLatin1String(index.name)
                                                  << " err=" << query.lastError().text().trimmed());
    }
    return standing;
}
