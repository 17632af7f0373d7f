#include "syncbehindheldmigration.h"

#include "migrationsql.h"

namespace {

const QStringList journals{QStringLiteral("sync"), QStringLiteral("http_sync")};

// Whether a held row of the record (`name`, `entity` as SQL expressions) comes before the row `id`.
QString heldBefore(const QString &table, const QString &name, const QString &entity, const QString &id)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM %1 h WHERE h.name = %2 AND h.entity_uuid = %3 AND h.is_sync = 3 "
                          "AND h.id < %4)")
        .arg(table, name, entity, id);
}

// Whether a held row of its own record comes before a row of `table`.
QString ownHeldBefore(const QString &table)
{
    return heldBefore(table, QStringLiteral("%1.name").arg(table), QStringLiteral("%1.entity_uuid").arg(table),
                      QStringLiteral("%1.id").arg(table));
}

// The marks of the rows of one record set again from what the record holds;
// only the rows whose mark changes are written.
QString remark(const QString &table, const QString &name, const QString &entity, const QString &rows)
{
    return QStringLiteral("UPDATE %1 SET behind_held = 1 - behind_held WHERE name = %2 AND entity_uuid = %3%4 "
                          "AND behind_held IS NOT %5;")
        .arg(table, name, entity, rows, ownHeldBefore(table));
}

QStringList journalStatements(const QString &table)
{
    return {
        QStringLiteral("ALTER TABLE %1 ADD COLUMN behind_held INTEGER NOT NULL DEFAULT 0").arg(table),
        QStringLiteral("UPDATE %1 SET behind_held = 1 WHERE %2").arg(table, ownHeldBefore(table)),
        // A row added behind a held row of its record.
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_behind_held_insert AFTER INSERT ON %1 WHEN %2 "
                       "BEGIN UPDATE %1 SET behind_held = 1 WHERE id = NEW.id; END")
            .arg(table, heldBefore(table, QStringLiteral("NEW.name"), QStringLiteral("NEW.entity_uuid"),
                                   QStringLiteral("NEW.id"))),
        // A held row added before rows of its record (an id given by the writer).
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_behind_held_insert_held AFTER INSERT ON %1 "
                       "WHEN NEW.is_sync = 3 BEGIN UPDATE %1 SET behind_held = 1 WHERE name = NEW.name "
                       "AND entity_uuid = NEW.entity_uuid AND id > NEW.id; END")
            .arg(table),
        // A row held, or no longer held: the rows of its record after it.
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_behind_held_state AFTER UPDATE OF is_sync ON %1 "
                       "WHEN (OLD.is_sync = 3) IS NOT (NEW.is_sync = 3) BEGIN %2 END")
            .arg(table, remark(table, QStringLiteral("NEW.name"), QStringLiteral("NEW.entity_uuid"),
                               QStringLiteral(" AND id > NEW.id"))),
        // A row moved to another record or place: both records, whole.
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_behind_held_record AFTER UPDATE OF id, name, entity_uuid ON %1 "
                       "WHEN OLD.id IS NOT NEW.id OR OLD.name IS NOT NEW.name OR OLD.entity_uuid IS NOT NEW.entity_uuid "
                       "BEGIN %2 %3 END")
            .arg(table, remark(table, QStringLiteral("OLD.name"), QStringLiteral("OLD.entity_uuid"), QString()),
                 remark(table, QStringLiteral("NEW.name"), QStringLiteral("NEW.entity_uuid"), QString())),
        // A held row removed: the rows of its record after it.
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_behind_held_delete AFTER DELETE ON %1 "
                       "WHEN OLD.is_sync = 3 BEGIN %2 END")
            .arg(table, remark(table, QStringLiteral("OLD.name"), QStringLiteral("OLD.entity_uuid"),
                               QStringLiteral(" AND id > OLD.id"))),
        // The unsent rows that wait behind no held row, in journal order.
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1_unsent_clear ON %1 (id) WHERE is_sync = 0 AND behind_held = 0")
            .arg(table),
    };
}

} // namespace

QStringList SyncBehindHeldMigration::createStatements()
{
    QStringList statements;
    for (const QString &table : journals)
        statements << journalStatements(table);
    return statements;
}

bool SyncBehindHeldMigration::up(const QSqlDatabase &db)
{
    MigrationStatements statements;
    for (const QString &text : createStatements())
        statements << MigrationStatement(text);
    return migrateUp(db, KV_MIGRATION_LOG(SyncBehindHeldMigration, name()), statements);
}

bool SyncBehindHeldMigration::down(const QSqlDatabase &db)
{
    QStringList statements;
    for (const QString &table : journals) {
        statements << QStringLiteral("DROP INDEX IF EXISTS %1_unsent_clear").arg(table);
        for (const char *trigger : {"insert", "insert_held", "state", "record", "delete"})
            statements << QStringLiteral("DROP TRIGGER IF EXISTS %1_behind_held_%2").arg(table, QLatin1String(trigger));
        statements << QStringLiteral("ALTER TABLE %1 DROP COLUMN behind_held").arg(table);
    }
    return migrateDown(db, KV_MIGRATION_LOG(SyncBehindHeldMigration, name()), statements);
}
