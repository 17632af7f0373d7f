/*
 * Prepares the database for discounts on groups of menu items and for quantities counted per
 * client. up creates three tables, then extends discount, then sets last_update in config to 0;
 * migrateUp stops at the first statement that fails. down removes the columns and tables but
 * leaves last_update as it is.
 */
#include "nplusdiscountmigration.h"

#include "migrationsql.h"

bool NPlusDiscountMigration::up(const QSqlDatabase &db)
{
    // The tables may exist already, but the discount columns may not: a repeated run passes the
    // CREATE statements and fails at menu_group_uuid. In the new tables, a row with a stored uuid
    // replaces the old one entirely; inserting a known n_plus_one_to_client uuid without
    // remain_quantity leaves NULL there, not the former number. SQLite cannot add a UNIQUE column
    // with ALTER TABLE, so discount.uuid has no such rule, and existing discounts start with NULL
    // in it.
    return migrateUp(db, KV_MIGRATION_LOG(NPlusDiscountMigration, name()),
                     {
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS menu_group (  uuid TEXT NOT NULL,  name TEXT,  type TEXT,  is_to_all BOOLEAN,  created_by INTEGER,  created_at TEXT NOT NULL,  updated_at TEXT,  deleted_at TEXT DEFAULT NULL,  UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS menu_group_rule (  uuid TEXT NOT NULL,  owner_uuid TEXT,  owner_type TEXT,  is_include INTEGER,  menu_category_uuid TEXT,  menu_uuid TEXT,  recipe_uuid TEXT,  created_by INTEGER,  created_at TEXT NOT NULL,  updated_at TEXT,  deleted_at TEXT DEFAULT NULL,  UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS n_plus_one_to_client (  uuid TEXT NOT NULL,  discount_uuid TEXT NOT NULL,  client_uuid TEXT NOT NULL,  total_quantity NUMERIC,  remain_quantity NUMERIC,  created_at TEXT NOT NULL,  updated_at TEXT,  UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral("ALTER TABLE discount ADD COLUMN menu_group_uuid TEXT;"),
                         QStringLiteral("ALTER TABLE discount ADD COLUMN n_plus_one_quantity NUMERIC;"),
                         QStringLiteral("ALTER TABLE discount ADD COLUMN is_to_all BOOLEAN;"),
                         QStringLiteral("ALTER TABLE discount ADD COLUMN reward_is_to_all BOOLEAN;"),
                         QStringLiteral("ALTER TABLE discount ADD COLUMN reward_menu_group_uuid TEXT;"),
                         QStringLiteral("ALTER TABLE discount ADD COLUMN uuid TEXT;"),
                         QStringLiteral("UPDATE config SET value = 0 WHERE key = 'last_update'"),
                     });
}

bool NPlusDiscountMigration::down(const QSqlDatabase &db)
{
    // The rows of the three tables are lost with them. Each statement is tried whatever happened
    // to the one before it, so a column that is missing does not keep the tables from being
    // dropped.
    return migrateDown(db, KV_MIGRATION_LOG(NPlusDiscountMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE discount DROP COLUMN menu_group_uuid"),
                           QStringLiteral("ALTER TABLE discount DROP COLUMN n_plus_one_quantity"),
                           QStringLiteral("ALTER TABLE discount DROP COLUMN is_to_all"),
                           QStringLiteral("ALTER TABLE discount DROP COLUMN reward_is_to_all"),
                           QStringLiteral("ALTER TABLE discount DROP COLUMN reward_menu_group_uuid"),
                           QStringLiteral("ALTER TABLE discount DROP COLUMN uuid"),
                           QStringLiteral("DROP TABLE IF EXISTS menu_group"),
                           QStringLiteral("DROP TABLE IF EXISTS menu_group_rule"),
                           QStringLiteral("DROP TABLE IF EXISTS n_plus_one_to_client"),
                       });
}
