/*
 * Adds a nullable payment type id to shift transactions, and drops it again on the way back.
 */
#include "paymenttransactionmigration.h"

#include "migrationsql.h"

bool PaymentTransactionMigration::up(const QSqlDatabase &db)
{
    // The column has no default, so transactions already stored read NULL and readers must accept
    // that.
    return migrateUp(db, KV_MIGRATION_LOG(PaymentTransactionMigration, name()),
                     {
                         QStringLiteral("ALTER TABLE shift_transaction ADD COLUMN payment_type_id INTEGER;"),
                     });
}

bool PaymentTransactionMigration::down(const QSqlDatabase &db)
{
    return migrateDown(db, KV_MIGRATION_LOG(PaymentTransactionMigration, name()),
                       {
                           QStringLiteral("ALTER TABLE shift_transaction DROP COLUMN payment_type_id"),
                       });
}
