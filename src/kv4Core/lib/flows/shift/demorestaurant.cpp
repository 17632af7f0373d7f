/*
 * Fills a database with fixed demo rows, one table after another, through plain SQL statements.
 * The rows refer to each other by constant keys, so an id or uuid changed in one statement must be
 * changed in those that name it. INSERT OR REPLACE overwrites rows with colliding keys, which is
 * why databaseInUse() has to be asked before write(). Names are translated when written, so the
 * stored text keeps the language of that moment.
 */
#include "demorestaurant.h"

#include "services/env/envrepo.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QCoreApplication>
#include <QSqlQuery>

namespace DemoRestaurant {

namespace {

QString demoTr(const char *text)
{
    return QCoreApplication::translate("DemoRestaurant", text);
}

// Runs the statement once per inner list, whose values fill the question marks from left to right.
void insert(const QString &sql, const QList<QVariantList> &rows)
{
    AsyncSQLQuery::execEachSync(sql, false, rows);
}

} // namespace

QString pin()
{
    const QString stored = ENVRepo::selectENV(QStringLiteral("demo-pin"));
    return stored.isEmpty() ? QStringLiteral("3719") : stored;
}

bool databaseInUse()
{
    // Each EXISTS gives 0 or 1, so a single row in either table is enough for true.
    QSqlQuery query = AsyncSQLQuery::execSync(
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM user_general) OR EXISTS (SELECT 1 FROM shift)"), false);
    return query.next() && query.value(0).toBool();
}

void write(const QString &pin)
{
    // The id 1 is the one the shift at the end names as its user and creator.
    insert(QStringLiteral("INSERT OR REPLACE INTO user_general (id, firstname, lastname, pin, role_description, "
                          "is_active, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1, 0, 0)"),
           {{1, demoTr("Демо"), demoTr("Официант"), pin, demoTr("Официант")}});
    insert(QStringLiteral("INSERT OR REPLACE INTO hall (id, uuid, name, created_at, updated_at) VALUES (?, ?, ?, 0, 0)"),
           {{1, QStringLiteral("demo-hall-uuid-1"), demoTr("Основной зал")}});
    // The name `table` is an SQL keyword and needs its quotes. Only x differs in the layout: a
    // table 120 wide at 10 ends at 130, and the next starts at 150, leaving a gap of 20.
    const QString table = QStringLiteral(
        "INSERT OR REPLACE INTO `table` (id, uuid, hall_uuid, name, x, y, width, height, shape, max_guests, "
        "created_at, updated_at) VALUES (?, ?, 'demo-hall-uuid-1', ?, ?, 10, 120, 80, 'rect', 4, 0, 0)");
    insert(table, {{1, QStringLiteral("demo-table-uuid-1"), demoTr("Стол 1"), 10},
                   {2, QStringLiteral("demo-table-uuid-2"), demoTr("Стол 2"), 150}});
    // The menu rows below name this category by its id 1, written into their statement.
    insert(QStringLiteral("INSERT OR REPLACE INTO menu_category (id, uuid, name, sort_position, created_at, updated_at) "
                          "VALUES (?, ?, ?, 1, 0, 0)"),
           {{1, QStringLiteral("demo-cat-uuid-1"), demoTr("Горячее")}});
    // The category and the three flags are constants here; the last bound value is the sort
    // position, not a flag.
    const QString menu = QStringLiteral(
        "INSERT OR REPLACE INTO menu (id, uuid, category_id, name, price, is_bulk, is_active, is_free_price, "
        "sort_position, created_at, updated_at) VALUES (?, ?, 1, ?, ?, 0, 1, 0, ?, 0, 0)");
    insert(menu, {{1, QStringLiteral("demo-menu-uuid-1"), demoTr("Борщ"), 35000, 1},
                  {2, QStringLiteral("demo-menu-uuid-2"), demoTr("Плов"), 45000, 2},
                  {3, QStringLiteral("demo-menu-uuid-3"), demoTr("Морс"), 15000, 3}});
    // Type and icon are separate values: the type "cashless" is shown with the icon "card".
    const QString payment = QStringLiteral("INSERT OR REPLACE INTO payment_type (id, type, name, is_fiscal, is_active, "
                                           "icon, created_at, updated_at) VALUES (?, ?, ?, 1, 1, ?, 0, 0)");
    insert(payment, {{1, QStringLiteral("cash"), demoTr("Наличные"), QStringLiteral("cash")},
                     {2, QStringLiteral("cashless"), demoTr("Карта"), QStringLiteral("card")}});
    // No closing time is listed, so that column keeps its default.
    insert(QStringLiteral("INSERT OR REPLACE INTO shift (id, uuid, type, number, user_id, is_fiscal, created_by, "
                          "created_at, updated_at) VALUES (1, ?, 'general', 1, 1, 0, 1, 1, 1)"),
           {{QStringLiteral("demo-shift-uuid-1")}});
}

} // namespace DemoRestaurant
