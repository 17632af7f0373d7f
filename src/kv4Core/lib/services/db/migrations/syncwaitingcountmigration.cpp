/*
 * Seeds one counter row per journal with a full count, then lets triggers adjust it by one for
 * each row that enters or leaves the waiting states. The counter table must come first, and down
 * works from the same journal list.
 */
#include "syncwaitingcountmigration.h"

#include "migrationsql.h"

namespace {

// Each entry serves both as table name and as key in journal_waiting.
const QStringList countedJournals{QStringLiteral("sync"), QStringLiteral("http_sync")};

// A row waits while it is unsent (0) or held (3).
QString waitingRow(const QString &row)
{
    return QStringLiteral("%1.is_sync IN (0, 3)").arg(row);
}

// The text ends in a semicolon because it becomes the body of a trigger. It is a plain UPDATE, so
// it counts nothing unless the journal's row has been seeded.
QString addToCount(const QString &table, const QString &change)
{
    return QStringLiteral("UPDATE journal_waiting SET waiting = waiting + %2 WHERE journal = '%1';").arg(table, change);
}

// The seed replaces any earlier count. The state trigger compares waiting before with waiting
// after: a row going from 0 to 3 waits in both, so nothing fires; from 0 to 1 it stops waiting and
// a count of 5 becomes 4; from 1 back to 0 adds one.
QStringList countStatements(const QString &table)
{
    return {
        QStringLiteral("INSERT OR REPLACE INTO journal_waiting (journal, waiting) "
                       "SELECT '%1', COUNT(*) FROM %1 WHERE %2")
            .arg(table, waitingRow(table)),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_waiting_insert AFTER INSERT ON %1 WHEN %2 BEGIN %3 END")
            .arg(table, waitingRow(QStringLiteral("NEW")), addToCount(table, QStringLiteral("1"))),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_waiting_delete AFTER DELETE ON %1 WHEN %2 BEGIN %3 END")
            .arg(table, waitingRow(QStringLiteral("OLD")), addToCount(table, QStringLiteral("-1"))),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_waiting_state AFTER UPDATE OF is_sync ON %1 "
                       "WHEN (%2) IS NOT (%3) BEGIN %4 END")
            .arg(table, waitingRow(QStringLiteral("OLD")), waitingRow(QStringLiteral("NEW")),
                 addToCount(table, QStringLiteral("CASE WHEN %1 THEN 1 ELSE -1 END").arg(waitingRow(QStringLiteral("NEW"))))),
    };
}

} // namespace

QStringList SyncWaitingCountMigration::createStatements()
{
    // The seeds and trigger bodies write to this table, so it heads the list.
    QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS journal_waiting (journal TEXT PRIMARY KEY, waiting INTEGER NOT NULL)")};
    for (const QString &table : countedJournals)
        statements << countStatements(table);
    return statements;
}

bool SyncWaitingCountMigration::up(const QSqlDatabase &db)
{
    MigrationStatements statements;
    for (const QString &text : createStatements())
        statements << MigrationStatement(text);
    return migrateUp(db, KV_MIGRATION_LOG(SyncWaitingCountMigration, name()), statements);
}

bool SyncWaitingCountMigration::down(const QSqlDatabase &db)
{
    // Triggers are dropped before the table they update; one left behind would make later journal
    // writes fail on the missing table.
    QStringList statements;
    for (const QString &table : countedJournals) {
        for (const char *trigger : {"insert", "delete", "state"})
            statements << QStringLiteral("DROP TRIGGER IF EXISTS %1_waiting_%2").arg(table, QLatin1String(trigger));
    }
    statements << QStringLiteral("DROP TABLE IF EXISTS journal_waiting");
    return migrateDown(db, KV_MIGRATION_LOG(SyncWaitingCountMigration, name()), statements);
}
