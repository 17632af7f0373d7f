/*
 * Replaces the order_typed_discount table with a column on the order row; the way back recreates
 * the table from OrderTypedDiscountMigration's own statement.
 */
#include "ordertypeddiscountrulemigration.h"

#include "migrationsql.h"
#include "ordertypeddiscountmigration.h"

QStringList OrderTypedDiscountRuleMigration::createStatements()
{
    return {QStringLiteral("ALTER TABLE `order` ADD COLUMN discount_typed_sum INTEGER")};
}

bool OrderTypedDiscountRuleMigration::up(const QSqlDatabase &db)
{
    MigrationStatements statements;
    for (const QString &text : createStatements())
        statements << MigrationStatement(text);
    // The drop is added here and not in createStatements, which holds just the new column.
    statements << MigrationStatement(QStringLiteral("DROP TABLE IF EXISTS order_typed_discount"));
    return migrateUp(db, KV_MIGRATION_LOG(OrderTypedDiscountRuleMigration, name()), statements);
}

bool OrderTypedDiscountRuleMigration::down(const QSqlDatabase &db)
{
    // The recreated table starts empty; sums held in the dropped column are lost.
    return migrateDown(db, KV_MIGRATION_LOG(OrderTypedDiscountRuleMigration, name()),
                       {QStringLiteral("ALTER TABLE `order` DROP COLUMN discount_typed_sum"),
                        OrderTypedDiscountMigration::createStatements().constFirst()});
}
