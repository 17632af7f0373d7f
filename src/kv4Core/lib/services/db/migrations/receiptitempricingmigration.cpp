/*
 * Adds three pricing columns to receipt lines, then fills them for stored lines from the menu and
 * discount tables. The columns come from createStatements; the two updates belong to `up` alone
 * and must follow them, since they write to those columns.
 */
#include "receiptitempricingmigration.h"

#include "migrationsql.h"

QStringList ReceiptItemPricingMigration::createStatements()
{
    return {QStringLiteral("ALTER TABLE receipt_item ADD COLUMN max_discount_percent REAL"),
            QStringLiteral("ALTER TABLE receipt_item ADD COLUMN reward_calc_type TEXT"),
            QStringLiteral("ALTER TABLE receipt_item ADD COLUMN reward_value INTEGER")};
}

bool ReceiptItemPricingMigration::up(const QSqlDatabase &db)
{
    MigrationStatements statements;
    for (const QString &text : createStatements())
        statements << MigrationStatement(text);
    // A line whose menu position is no longer in the table gets NULL.
    statements << MigrationStatement(QStringLiteral(
        "UPDATE receipt_item SET max_discount_percent = "
        "(SELECT m.max_discount_percent FROM menu m WHERE m.id = receipt_item.menu_id)"));
    // For an n_plus_one discount with calc_type 'percent' and percent 50, the line gets 'percent'
    // and 50; with another calc_type and sum 300, it gets 'sum' and 300. Other discount types
    // match no row and give NULL.
    statements << MigrationStatement(QStringLiteral(
        "UPDATE receipt_item SET "
        "reward_calc_type = (SELECT CASE d.calc_type WHEN 'percent' THEN 'percent' ELSE 'sum' END "
        "FROM discount d WHERE d.id = receipt_item.discount_id AND d.type = 'n_plus_one'), "
        "reward_value = (SELECT CASE d.calc_type WHEN 'percent' THEN d.percent ELSE d.sum END "
        "FROM discount d WHERE d.id = receipt_item.discount_id AND d.type = 'n_plus_one') "
        "WHERE discount_id IS NOT NULL AND discount_id <> 0"));
    return migrateUp(db, KV_MIGRATION_LOG(ReceiptItemPricingMigration, name()), statements);
}

bool ReceiptItemPricingMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(ReceiptItemPricingMigration, name()),
                       {QStringLiteral("ALTER TABLE receipt_item DROP COLUMN reward_value"),
                        QStringLiteral("ALTER TABLE receipt_item DROP COLUMN reward_calc_type"),
                        QStringLiteral("ALTER TABLE receipt_item DROP COLUMN max_discount_percent")});
}
