/*
 * Fills a database with rows for tests by plain SQL inserts, all sent through exec(). The methods
 * for halls, tables, orders, receipts and items return the uuid they made, and the caller passes
 * it on to link the next row: hall to table, table to order, order to receipt, receipt to item.
 * Users, departments, menu entries and the other reference rows take an id chosen by the caller
 * instead. One counter, m_counter, feeds every generated uuid.
 */
#include "boardseed.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// The handle shares the caller's connection, which must already be open because nothing here opens
// it.
BoardSeed::BoardSeed(QSqlDatabase db) : m_db(std::move(db)) {}

// The counter is shared by all prefixes and padded to five digits: at 6, a hall gets "hall-00007"
// and a table made next gets "table-00008". The same sequence of calls therefore gives the same
// uuids on each run.
QString BoardSeed::nextUuid(const char *prefix)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(++m_counter, 5, 10, QLatin1Char('0'));
}

// Values are bound by position, so their order must match the placeholders. A failed prepare skips
// execution, and either failure is reported with the SQL text. QFAIL returns from this method
// only, so the calling seed method still runs on to its end.
void BoardSeed::exec(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(m_db);
    bool ok = query.prepare(sql);
    for (const QVariant &value : binds)
        query.addBindValue(value);
    ok = ok && query.exec();
    if (!ok)
        QFAIL(qPrintable(QStringLiteral("seed statement failed: %1: %2").arg(query.lastError().text(), sql)));
}

// The returned Shift carries the same values as the inserted row, so a test can hand it to code
// that expects a loaded shift. The uuid comes from the caller and leaves the counter alone.
Shift BoardSeed::generalShift(const QString &uuid)
{
    Shift shift;
    shift.setUuid(uuid);
    shift.type = QStringLiteral("general");
    shift.number = 1;
    shift.created_at = 100;
    shift.updated_at = 100;
    exec(QStringLiteral("INSERT INTO shift (uuid, type, number, created_at, updated_at) VALUES (?, ?, ?, ?, ?)"),
         {uuid, shift.type, shift.number, shift.created_at, shift.updated_at});
    return shift;
}

QString BoardSeed::hall(const QString &name)
{
    // Must come before the insert, because nextUuid() advances m_counter and the new value doubles
    // as the numeric id: "hall-00007" is stored with id 7.
    const QString uuid = nextUuid("hall");
    exec(QStringLiteral("INSERT INTO hall (id, uuid, name) VALUES (?, ?, ?)"), {m_counter, uuid, name});
    return uuid;
}

QString BoardSeed::table(const QString &hallUuid, const QString &name)
{
    const QString uuid = nextUuid("table");
    exec(QStringLiteral("INSERT INTO `table` (id, uuid, hall_uuid, name, x, y, width, height, shape, max_guests) "
                        "VALUES (?, ?, ?, ?, 0, 0, 1, 1, 'square', 4)"),
         {m_counter, uuid, hallUuid, name});
    return uuid;
}

// The pin is the last parameter here but is bound before the role, following the column order of
// the statement.
void BoardSeed::user(int id, const QString &firstname, const QString &lastname, const QString &role, const QString &pin)
{
    exec(QStringLiteral("INSERT INTO user_general (id, firstname, lastname, pin, role_description, is_active) "
                        "VALUES (?, ?, ?, ?, ?, 1)"),
         {id, firstname, lastname, pin, role});
}

void BoardSeed::department(int id, const QString &name, const QString &color)
{
    exec(QStringLiteral("INSERT INTO department (id, name, color) VALUES (?, ?, ?)"), {id, name, color});
}

// An id of 0 in department, nomenclature or payment object stands for "none" and is stored as
// NULL. Price, flags and timestamps written as literals are the same for each menu row.
void BoardSeed::menu(const MenuRow &row)
{
    exec(QStringLiteral("INSERT INTO menu (id, uuid, department_id, name, price, is_bulk, is_active, is_free_price, "
                        "sort_position, nomenclature_id, created_at, updated_at, measurement, kkt_payment_object_id) "
                        "VALUES (?, ?, ?, ?, 100, ?, 1, 0, 0, ?, 1, 1, ?, ?)"),
         {row.id, nextUuid("menu"), row.departmentId ? QVariant(row.departmentId) : QVariant(QMetaType(QMetaType::Int)),
          row.name, row.isBulk, row.nomenclatureId ? QVariant(row.nomenclatureId) : QVariant(QMetaType(QMetaType::Int)),
          row.measurement,
          row.kktPaymentObjectId ? QVariant(row.kktPaymentObjectId) : QVariant(QMetaType(QMetaType::Int))});
}

void BoardSeed::recipe(int id, const QString &name)
{
    exec(QStringLiteral("INSERT INTO recipe (id, uuid, name, created_at, updated_at) VALUES (?, ?, ?, 1, 1)"),
         {id, nextUuid("recipe"), name});
}

// The id given here is what a MenuRow names in its nomenclatureId.
void BoardSeed::nomenclature(int id, const QString &saleSpecification)
{
    exec(QStringLiteral("INSERT INTO nomenclature (id, uuid, name, sale_specification, created_at, updated_at) "
                        "VALUES (?, ?, 'n', ?, 1, 1)"),
         {id, nextUuid("nomenclature"), saleSpecification});
}

void BoardSeed::kktPaymentObject(int id, const QString &systemCode)
{
    exec(QStringLiteral("INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES (?, ?, 'p')"),
         {id, systemCode});
}

// An empty tableUuid is stored as NULL, giving an order without a table. The update time equals
// the creation time, and a deleted order is stamped one unit later: createdAt 500 gives deleted_at
// 501.
QString BoardSeed::order(const OrderRow &row)
{
    const QString uuid = nextUuid("order");
    exec(QStringLiteral("INSERT INTO `order` (uuid, shift_uuid, table_uuid, number, status, is_paid, created_by, "
                        "created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {uuid, row.shiftUuid, row.tableUuid.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(row.tableUuid),
          row.number, row.status, row.isPaid, row.createdBy, row.createdAt, row.createdAt,
          row.deleted ? QVariant(row.createdAt + 1) : QVariant(QMetaType(QMetaType::LongLong))});
    return uuid;
}

QString BoardSeed::receipt(const QString &orderUuid, const QString &type, bool deleted)
{
    const QString uuid = nextUuid("receipt");
    exec(QStringLiteral("INSERT INTO receipt (uuid, order_uuid, type, created_at, updated_at, deleted_at) "
                        "VALUES (?, ?, ?, 1, 1, ?)"),
         {uuid, orderUuid, type, deleted ? QVariant(2) : QVariant(QMetaType(QMetaType::LongLong))});
    return uuid;
}

// Each returned item gets the same return uuid, "return-1", and the others get NULL. A recipeId of
// 0 becomes NULL too, whereas menuId is bound as it stands, so 0 stays 0.
QString BoardSeed::item(const QString &receiptUuid, const ItemRow &row)
{
    const QString uuid = nextUuid("item");
    const QVariant null(QMetaType(QMetaType::QString));
    exec(QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid, return_uuid, menu_id, recipe_id, quantity, "
                        "is_recipe_change, comment, in_work, status, created_at, updated_at, deleted_at) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {uuid, receiptUuid, row.returned ? QVariant(QStringLiteral("return-1")) : null, row.menuId,
          row.recipeId ? QVariant(row.recipeId) : QVariant(QMetaType(QMetaType::Int)), row.quantity,
          row.isRecipeChange, row.comment, row.inWork, row.status, row.createdAt, row.createdAt,
          row.deleted ? QVariant(row.createdAt + 1) : QVariant(QMetaType(QMetaType::LongLong))});
    return uuid;
}
