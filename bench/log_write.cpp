// 100,000 log records from 4 threads through the log service with storage on
// (standard output sent to /dev/null meanwhile), timed from the first call to
// the moment the last record is stored, against the sqlite3 command-line shell
// inserting the same rows into the same table in one transaction (process
// start included). Prints both sides, the 99th percentile of one logMessage
// call, and the ratio of the wall times.

#include "logload.h"
#include "services/logs/initlogmigration.h"
#include "sqliteshell.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

using logload::messageOf;
using logload::PerThread;
using logload::Threads;

QString quoted(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// The same rows as one transaction of INSERT statements for the shell.
bool writeScript(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    out << "BEGIN;\n";
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int t = 0; t < Threads; ++t) {
        for (int i = 0; i < PerThread; ++i) {
            out << "INSERT INTO logs (level, file, line, function, message, created_at) VALUES (" << (i % 4)
                << ", 'log_write.cpp', 42, 'Bench::run', " << quoted(messageOf(t, i)) << ", " << now << ");\n";
        }
    }
    out << "COMMIT;\n";
    return true;
}

bool createLogsTable(const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("shell-target"));
    db.setDatabaseName(path);
    bool ok = db.open() && InitLogMigration().up(db);
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("shell-target"));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString shell = sqliteShell();
    if (!dir.isValid() || shell.isEmpty())
        return 1;

    FILE *results = logload::divertStdout();
    const logload::Result service = logload::run(dir.filePath(QStringLiteral("logs.db")));
    if (!service.stored) {
        std::fprintf(results, "log service did not store every record\n");
        return 1;
    }
    const double serviceMs = service.wallMs;

    const QString shellDb = dir.filePath(QStringLiteral("shell.db"));
    const QString script = dir.filePath(QStringLiteral("insert.sql"));
    double shellMs = 0;
    if (!createLogsTable(shellDb) || !writeScript(script) || !runShell(shell, shellDb, script, &shellMs))
        return 1;

    const double p99Ms = service.percentileMs(99);
    const double medianMs = service.percentileMs(50);
    std::fprintf(results, "records: %d from %d threads, storage on\n", Threads * PerThread, Threads);
    std::fprintf(results, "log service (logMessage to stored): %.1f ms\n", serviceMs);
    std::fprintf(results, "sqlite3 shell, one transaction: %.1f ms\n", shellMs);
    std::fprintf(results, "logMessage per call: median %.4f ms, p99 %.4f ms (one cold round; warm rounds and the 0.1 ms target: bench_log_call)\n", medianMs, p99Ms);
    std::fprintf(results, "ratio %.2f\n", serviceMs / shellMs);
    std::fclose(results);
    return 0;
}
