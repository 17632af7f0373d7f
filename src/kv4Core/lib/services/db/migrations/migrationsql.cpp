/*
 * Runs the SQL of the migration steps and writes their log lines. A step passes its MigrationLog
 * and statements to migrateUp or migrateDown, which use one QSqlQuery for the whole list; on the
 * way up, execMigrationStatements judges a failure by the statement's kind. No transaction is
 * opened here, so statements that ran before a failure stay applied unless the caller rolls them
 * back.
 */
#include "migrationsql.h"

#include <QDebug>

namespace {

QByteArray functionName(const char *className, const char *op)
{
    return QByteArray(className) + "::" + op;
}

QString errorLine(const MigrationStatement &statement, const QSqlError &error)
{
    QString text;
    QDebug stream(&text);
    // Keeps key and value joined. QDebug also puts the QString in quotes, so the line ends like
    // db-error="<text>".
    stream.nospace();
    if (statement.kind == MigrationStatement::DecisiveMsg)
        stream << "[DB] op=migrate status=error msg=" << error.text();
    else
        stream << "[DB] op=migrate status=error db-error=" << error.text();
    return text;
}

} // namespace

void MigrationLog::step(const char *op, const char *event) const
{
    write(op, QStringLiteral("[DB] op=migrate msg=%1:%2 %3").arg(tag, QLatin1String(op), QLatin1String(event)),
          LogDebug);
}

void MigrationLog::write(const char *op, const QString &message, int level) const
{
    // The temporary function name lives until this call ends. The line is where the MigrationLog
    // was built, so it is the same for all records of one operation and does not point to the
    // failing statement.
    logMessage(message, file, functionName(className, op).constData(), line, level);
}

bool execMigrationStatements(QSqlQuery &query, const MigrationLog &log, const char *op,
                             const MigrationStatements &statements)
{
    for (const MigrationStatement &statement : statements) {
        // exec stands first in the condition, so an Ignored statement is still run.
        if (query.exec(statement.text) || statement.kind == MigrationStatement::Ignored)
            continue;
        if (statement.kind == MigrationStatement::Critical) {
            QString text;
            QDebug(&text).nospace() << log.signature << " " << query.lastError().text();
            log.write(op, text, LogCritical);
        } else {
            log.write(op, errorLine(statement, query.lastError()), LogWarning);
        }
        return false;
    }
    return true;
}

bool migrateUp(const QSqlDatabase &db, const MigrationLog &log, const MigrationStatements &statements)
{
    log.step("up", "start");
    QSqlQuery query(db);
    if (!execMigrationStatements(query, log, "up", statements))
        return false;
    log.step("up", "end");
    return true;
}

bool migrateDown(const QSqlDatabase &db, const MigrationLog &log, const QStringList &statements)
{
    log.step("down", "start");
    QSqlQuery query(db);
    // Going on after a failure lets a partly applied step be undone as far as possible.
    for (const QString &statement : statements)
        query.exec(statement);
    log.step("down", "end");
    return true;
}

bool hasColumn(QSqlQuery &query, const QString &table, const QString &column)
{
    if (!query.prepare(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?")))
        return false;
    query.addBindValue(table);
    query.addBindValue(column);
    const bool found = query.exec() && query.next() && query.value(0).toInt() > 0;
    // Ends the SELECT so that it does not stay open while the caller alters the table.
    query.finish();
    return found;
}

bool execStatements(const QSqlDatabase &db, const QStringList &statements, const QString &migration)
{
    QSqlQuery query(db);
    // Must outlive log, which keeps only a pointer to these bytes.
    const QByteArray className = migration.toUtf8();
    const MigrationLog log{migration, className.constData(), logFileName(__FILE__), __LINE__, Q_FUNC_INFO};
    MigrationStatements decisive;
    // The implicit conversion makes each statement Decisive, so the first failure ends the run.
    for (const QString &statement : statements)
        decisive << statement;
    return execMigrationStatements(query, log, "up", decisive);
}
