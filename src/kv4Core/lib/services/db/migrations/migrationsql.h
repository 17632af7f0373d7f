#pragma once

#include "shared/logmessage.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

// One statement of a migration step and how its failure counts.
struct MigrationStatement
{
    enum Kind {
        Decisive,    // a failure ends the step after the line "status=error db-error=<error>"
        DecisiveMsg, // the same, the line reading "status=error msg=<error>"
        Critical,    // the same, reported at critical level with the step's signature
        Ignored,     // a failure passes without a line
    };
    MigrationStatement(const QString &text, Kind kind = Decisive) : text(text), kind(kind) {}

    QString text;
    Kind kind;
};
using MigrationStatements = QList<MigrationStatement>;

// Where a step's log lines come from: the tag written after "msg=", the class
// (the function is "<class>::up" or "<class>::down"), the source file and line,
// and the full signature of the running operation.
struct MigrationLog
{
    QString tag;
    const char *className;
    const char *file;
    int line;
    const char *signature;

    // "[DB] op=migrate msg=<tag>:<op> <event>" at debug level.
    void step(const char *op, const char *event) const;
    // Any other record of the step, under "<class>::<op>".
    void write(const char *op, const QString &message, int level) const;
};

// The log identity of the step whose operation is running, with `tag` after "msg=".
#define KV_MIGRATION_LOG(className, tag)                                                           \
    MigrationLog { (tag), #className, logFileName(__FILE__), __LINE__, Q_FUNC_INFO }

// Runs `statements` in order on `query`. At the first failing statement that
// decides, writes its error line (under `op`) and returns false; true otherwise.
bool execMigrationStatements(QSqlQuery &query, const MigrationLog &log, const char *op,
                             const MigrationStatements &statements);

// The common shape of `up`: start line, the statements on one query, end line.
// False at the first failing statement that decides (no end line then).
bool migrateUp(const QSqlDatabase &db, const MigrationLog &log, const MigrationStatements &statements);

// The common shape of `down`: start line, every statement with its result
// ignored, end line; always true.
bool migrateDown(const QSqlDatabase &db, const MigrationLog &log, const QStringList &statements);

// True when `table` has a column named `column` (exact, case-sensitive). A
// missing table or a failed check gives false.
bool hasColumn(QSqlQuery &query, const QString &table, const QString &column);

// Runs schema statements one by one on `db`; stops at the first failure, logs
// it under the migration's name and returns false.
bool execStatements(const QSqlDatabase &db, const QStringList &statements, const QString &migration);
