/*
 * Creates the promo_image table and drops it with its rows on the way back.
 */
#include "promoimagemigration.h"

#include "migrationsql.h"

bool PromoImageMigration::up(const QSqlDatabase &db)
{
    // A row inserted without flags is active and shown on both screens, since each flag defaults
    // to 1. The image is required, and a repeated uuid replaces the stored row.
    return migrateUp(db, KV_MIGRATION_LOG(PromoImageMigration, name()),
                     {
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS `promo_image` (uuid TEXT PRIMARY KEY,name TEXT,is_active INTEGER NOT NULL DEFAULT 1,image TEXT NOT NULL,is_order_screen INTEGER DEFAULT 1,is_queue INTEGER DEFAULT 1,start_at TEXT,end_at TEXT,schedule TEXT,timeout INTEGER, created_by TEXT,created_at TEXT,updated_at TEXT,deleted_at TEXT,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                     });
}

bool PromoImageMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(PromoImageMigration, name()),
                       {
                           QStringLiteral("DROP TABLE IF EXISTS `promo_image`"),
                       });
}
