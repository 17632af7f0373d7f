#pragma once

// What the benchmarks share: running a script through the sqlite3
// command-line shell, timed, and the median of several rounds.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cstdio>

// The sqlite3 shell, or an empty text (after a message) when it is not installed.
inline QString sqliteShell()
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        std::fprintf(stderr, "sqlite3 not found\n");
    return shell;
}

// Runs the script `input` on the database file `db`, its output discarded;
// `ms` gets the wall time, process start included.
inline bool runShell(const QString &shell, const QString &db, const QString &input, double *ms = nullptr)
{
    QProcess process;
    process.setStandardInputFile(input);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(shell, {db});
    const bool ok = process.waitForFinished(-1) && process.exitCode() == 0;
    if (ms)
        *ms = timer.nsecsElapsed() / 1e6;
    if (!ok)
        std::fprintf(stderr, "sqlite3 failed: %s\n", process.readAllStandardError().constData());
    return ok;
}

// Waits for `future` with the event loop running, as the main thread of the
// application would, without taking the work over onto this thread.
inline void waitWithEventLoop(QFuture<void> future)
{
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    future.waitForFinished();
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}
