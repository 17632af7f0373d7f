/*
 * Adds the nullable column discount_rule_at to orders. The statement text lives in
 * createStatements, and `up` wraps each entry for migrateUp, so the text is written once.
 */
#include "orderruleversionmigration.h"

#include "migrationsql.h"

QStringList OrderRuleVersionMigration::createStatements()
{
    // Without a default, orders already stored read NULL here.
    return {QStringLiteral("ALTER TABLE `order` ADD COLUMN discount_rule_at INTEGER")};
}

bool OrderRuleVersionMigration::up(const QSqlDatabase &db)
{
    MigrationStatements statements;
    for (const QString &text : createStatements())
        statements << MigrationStatement(text);
    return migrateUp(db, KV_MIGRATION_LOG(OrderRuleVersionMigration, name()), statements);
}

bool OrderRuleVersionMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(OrderRuleVersionMigration, name()),
                       {QStringLiteral("ALTER TABLE `order` DROP COLUMN discount_rule_at")});
}
