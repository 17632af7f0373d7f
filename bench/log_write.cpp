// 100,000 log records from 4 threads through the log service with storage on
// (standard output sent to /dev/null meanwhile), timed from the first call to
// the moment the last record is stored, against the sqlite3 command-line shell
// inserting the same rows into the same table in one transaction (process
// start included). Prints both sides, the 99th percentile of one logMessage
// call, and the ratio of the wall times.

#include "appcore/appenv.h"
#include "services/kvapi/kvapi.h"
#include "services/logs/initlogmigration.h"
#include "services/logs/logservice.h"
#include "services/logs/logwriter.h"
#include "shared/logmessage.h"
#include "sqliteshell.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Threads = 4;
constexpr int PerThread = 25000;

QString messageOf(int thread, int i)
{
    return QStringLiteral("[FLOW] name=\"order_status\" args=\"{\\\"uuid\\\":\\\"order-%1-%2\\\",\\\"statusName\\\":\\\"packaged\\\"}\"")
        .arg(thread)
        .arg(i);
}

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

    // Results go to the standard output the program was started with; the
    // records' own lines go to /dev/null.
    FILE *results = fdopen(dup(STDOUT_FILENO), "w");
    const int devNull = ::open("/dev/null", O_WRONLY);
    std::fflush(stdout);
    dup2(devNull, STDOUT_FILENO);

    double serviceMs = 0;
    std::vector<qint64> callNs;
    {
        AppEnv env;
        KVAPI api;
        LogService logs(&api, &env);
        logs.writer()->start(dir.filePath(QStringLiteral("logs.db")));
        std::vector<std::vector<qint64>> perThread(Threads);
        QElapsedTimer wall;
        wall.start();
        QList<QThread *> threads;
        for (int t = 0; t < Threads; ++t) {
            threads << QThread::create([t, &perThread] {
                std::vector<qint64> &times = perThread[size_t(t)];
                times.reserve(PerThread);
                for (int i = 0; i < PerThread; ++i) {
                    const QString text = messageOf(t, i);
                    const auto begin = std::chrono::steady_clock::now();
                    logMessage(text, "log_write.cpp", "Bench::run", 42, i % 4);
                    times.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now() - begin)
                                        .count());
                }
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            thread->wait();
            delete thread;
        }
        const bool stored = logs.writer()->flush(120000);
        serviceMs = wall.nsecsElapsed() / 1e6;
        if (!stored) {
            std::fprintf(results, "log service did not store every record\n");
            return 1;
        }
        for (const auto &times : perThread)
            callNs.insert(callNs.end(), times.begin(), times.end());
    }
    std::fflush(stdout);

    const QString shellDb = dir.filePath(QStringLiteral("shell.db"));
    const QString script = dir.filePath(QStringLiteral("insert.sql"));
    double shellMs = 0;
    if (!createLogsTable(shellDb) || !writeScript(script) || !runShell(shell, shellDb, script, &shellMs))
        return 1;

    std::sort(callNs.begin(), callNs.end());
    const double p99Ms = callNs[callNs.size() * 99 / 100] / 1e6;
    const double medianMs = callNs[callNs.size() / 2] / 1e6;
    std::fprintf(results, "records: %d from %d threads, storage on\n", Threads * PerThread, Threads);
    std::fprintf(results, "log service (logMessage to stored): %.1f ms\n", serviceMs);
    std::fprintf(results, "sqlite3 shell, one transaction: %.1f ms\n", shellMs);
    std::fprintf(results, "logMessage per call: median %.4f ms, p99 %.4f ms (target <= 0.1 ms)\n", medianMs, p99Ms);
    std::fprintf(results, "ratio %.2f\n", serviceMs / shellMs);
    std::fclose(results);
    return 0;
}
