#pragma once

// What the view benchmarks share: a point catalogue and an order written as
// one SQL script and loaded through the sqlite3 shell, and a script file for
// the shell's side of a measurement.

#include "logic/sqlitefeatures.h"
#include "services/db/dbservice.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "sqliteshell.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <QString>
#include <QStringList>

// Writes the statements, one a line, to `path`; false when it cannot.
inline bool writeScript(const QString &path, const QStringList &statements)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QString &statement : statements)
        file.write(statement.toUtf8() + (statement.endsWith(';') ? "\n" : ";\n"));
    return true;
}

// `menus` live menu items (every tenth sold by weight, every fifth with a
// marked payment object, every third a keg), their nomenclature and recipes,
// a recipe-change group, `discounts` N-plus-one discounts over 30 menu groups
// (every tenth for everything, every seventh named directly), and `taps`
// taps with a keg each.
inline QStringList catalogueSeed(int menus, int discounts, int taps)
{
    QStringList sql{QStringLiteral("BEGIN")};
    sql << QStringLiteral("INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES (1, '1', 'Товар'), "
                          "(2, '31', 'Маркированный')");
    sql << QStringLiteral("INSERT INTO recipe_change (id, recipe_change_group_id, is_active, created_at, updated_at) "
                          "VALUES (1, 1, 1, 1, 1)");
    for (int g = 1; g <= 30; ++g)
        sql << QStringLiteral("INSERT INTO menu_group (uuid, name, created_at) VALUES ('g-%1', 'Группа %1', '1')").arg(g);
    for (int id = 1; id <= menus; ++id) {
        const QString sale = id % 3 == 0 ? QStringLiteral("keg_alcohol") : QStringLiteral("simple");
        sql << QStringLiteral("INSERT INTO menu (id, uuid, category_id, name, price, is_bulk, is_active, is_free_price, "
                              "sort_position, created_at, updated_at, nomenclature_id, kkt_payment_object_id, "
                              "description, carbohydrate, fat, protein, kilocalories) VALUES (%1, 'm-%1', %2, "
                              "'Позиция %1', %3, %4, 1, 0, %5, 1700000000, 1700000000, %1, %6, 'Описание', 10.5, 3, 7, "
                              "120)")
                   .arg(id)
                   .arg(id % 40)
                   .arg(100 + id % 900)
                   .arg(id % 10 == 0 ? 1 : 0)
                   .arg(id % 200)
                   .arg(id % 5 == 0 ? 2 : 1);
        sql << QStringLiteral("INSERT INTO nomenclature (id, uuid, name, type, sale_specification, created_at, "
                              "updated_at) VALUES (%1, 'n-%1', 'Номенклатура %1', 'goods', '%2', 1, 1)")
                   .arg(QString::number(id), sale);
        if (id % 4 == 0)
            sql << QStringLiteral("INSERT INTO recipe (id, uuid, nomenclature_id, name, is_active, created_at, "
                                  "updated_at) VALUES (%1, 'r-%1', %1, 'Рецепт %1', 1, 1, 1)")
                       .arg(id);
        sql << QStringLiteral("INSERT INTO menu_group_rule (uuid, owner_uuid, owner_type, is_include, menu_uuid, "
                              "created_at) VALUES ('mr-%1', 'g-%2', 'menu', 1, 'm-%1', '1')")
                   .arg(id)
                   .arg(1 + id % 30);
        if (id % 50 == 0)
            sql << QStringLiteral("INSERT INTO menu_group_rule (uuid, owner_uuid, owner_type, is_include, menu_uuid, "
                                  "created_at) VALUES ('md-%1', 'd-%2', 'discount', 1, 'm-%1', '1')")
                       .arg(id)
                       .arg(7 * (1 + id % (discounts / 7)));
    }
    sql << QStringLiteral("INSERT INTO recipe_change_group_rule (id, recipe_change_group_id, include_menu_category_id, "
                          "created_at, updated_at) VALUES (1, 1, 3, 1, 1), (2, 1, 5, 1, 1)");
    for (int id = 1; id <= discounts; ++id)
        sql << QStringLiteral("INSERT INTO discount (id, uuid, type, name, percent, sum, entity, entity_io_type, "
                              "calc_type, menu_group_uuid, reward_menu_group_uuid, n_plus_one_quantity, is_to_all) "
                              "VALUES (%1, 'd-%1', '%2', 'Акция %1', 0, 0, 'e', 'io', 'c', 'g-%3', 'g-%4', %5, %6)")
                   .arg(QString::number(id), id % 3 == 0 ? QStringLiteral("percent") : QStringLiteral("n_plus_one"),
                        QString::number(1 + id % 30), QString::number(1 + (id + 7) % 30),
                        QString::number(2 + id % 4), id % 100 == 0 ? QStringLiteral("1") : QStringLiteral("0"));
    for (int tap = 1; tap <= taps; ++tap) {
        sql << QStringLiteral("INSERT INTO tap (id, name) VALUES (%1, 'Кран %1')").arg(tap);
        sql << QStringLiteral("INSERT INTO keg (uuid, menu_id, tap_id, quantity, used_quantity) VALUES ('k-%1', %2, "
                              "%1, 50000, 1250.5)")
                   .arg(tap)
                   .arg(3 * tap);
    }
    sql << QStringLiteral("COMMIT");
    return sql;
}

// An order in shift 's-1' with `items` receipt items of a full receipt over
// the first menu items (like items repeat, so the grouped view merges some);
// every second item carries two recipe changes.
inline QStringList orderSeed(const QString &order, int items)
{
    QStringList sql{QStringLiteral("BEGIN")};
    sql << QStringLiteral("INSERT INTO recipe_change_to (id, nomenclature_id, nomenclature_recipe_id) VALUES (1, 4, 4)");
    sql << QStringLiteral("INSERT INTO `order` (uuid, shift_uuid) VALUES ('%1', 's-1')").arg(order);
    sql << QStringLiteral("INSERT INTO receipt (uuid, order_uuid, type, is_paid) VALUES ('%1-r', '%1', 'full', 0)")
               .arg(order);
    for (int i = 1; i <= items; ++i) {
        const bool modified = i % 2 == 0;
        sql << QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, menu_price, recipe_price, price, "
                              "quantity, total, discount_receipt, status, created_at, is_recipe_change, markcode) "
                              "VALUES ('%1-i%2', '%1-r', %3, 100, 0, 100, 1, 100, 0, 'pending', %4, %5, 'MDEwNDYw')")
                   .arg(order, QString::number(i), QString::number(1 + i % 60), QString::number(1700000000 + i),
                        modified ? QStringLiteral("1") : QStringLiteral("0"));
        if (!modified)
            continue;
        for (int m = 1; m <= 2; ++m)
            sql << QStringLiteral("INSERT INTO receipt_item_recipe_change (uuid, receipt_item_uuid, "
                                  "recipe_change_to_id, price, quantity, is_removed, removed_nomenclature_uuid) "
                                  "VALUES ('%1-i%2-c%3', '%1-i%2', 1, 20, 1, %4, 'n-8')")
                       .arg(order, QString::number(i), QString::number(m), QString::number(m - 1));
    }
    sql << QStringLiteral("COMMIT");
    return sql;
}

// A migrated point database in a temporary folder, open as the application
// opens it, with `seed` loaded through the sqlite3 shell.
class SeededPoint
{
public:
    SeededPoint(const QString &shell, const QStringList &seed)
        : db(dir.filePath(QStringLiteral("point.db"))),
          service(std::make_unique<DBService>(db, createMigrations(), createCumulativeMigration()))
    {
        service->run();
        const QString script = dir.filePath(QStringLiteral("seed.sql"));
        ok = writeScript(script, seed) && runShell(shell, db, script);
    }

    // A script file in the folder holding `statements`; empty when it cannot be written.
    QString script(const QString &name, const QStringList &statements) const
    {
        const QString path = dir.filePath(name);
        return writeScript(path, statements) ? path : QString();
    }

    // Whether the engine takes the ordered aggregates the views use from 3.44 on.
    static bool orderedAggregates()
    {
        return AsyncSQLQuery::run([] { return SqliteFeatures::orderedAggregates(); }).result();
    }

    QTemporaryDir dir;
    QString db;
    std::unique_ptr<DBService> service;
    bool ok = false;
};
