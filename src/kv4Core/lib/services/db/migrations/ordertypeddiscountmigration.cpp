/*
 * Creates and drops a table holding one typed discount per order. `up` runs just what
 * createStatements returns.
 */
#include "ordertypeddiscountmigration.h"

#include "migrationsql.h"

QStringList OrderTypedDiscountMigration::createStatements()
{
    // The table creation must stay the first entry, because OrderTypedDiscountRuleMigration::down
    // takes constFirst() to bring the table back. The primary key on order_uuid keeps one row per
    // order.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS order_typed_discount (order_uuid TEXT PRIMARY KEY NOT NULL, "
                       "sum INTEGER NOT NULL, taken INTEGER NOT NULL)"),
    };
}

bool OrderTypedDiscountMigration::up(const QSqlDatabase &db)
{
    MigrationStatements statements;
    for (const QString &text : createStatements())
        statements << MigrationStatement(text);
    return migrateUp(db, KV_MIGRATION_LOG(OrderTypedDiscountMigration, name()), statements);
}

bool OrderTypedDiscountMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(OrderTypedDiscountMigration, name()),
                       {QStringLiteral("DROP TABLE IF EXISTS order_typed_discount")});
}
