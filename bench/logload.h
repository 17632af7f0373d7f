#pragma once

// What the log benchmarks share: 100,000 records from 4 threads through the
// log service with storage on, each logMessage call timed, and the wall time
// from the first call until the last record is stored. The records' own lines
// go to /dev/null; results go to the standard output the program started with.

#include "appcore/appenv.h"
#include "services/kvapi/kvapi.h"
#include "services/logs/logprinter.h"
#include "services/logs/logservice.h"
#include "services/logs/logwriter.h"
#include "shared/logmessage.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace logload {

constexpr int Threads = 4;
constexpr int PerThread = 25000;

inline QString messageOf(int thread, int i)
{
    return QStringLiteral("[FLOW] name=\"order_status\" args=\"{\\\"uuid\\\":\\\"order-%1-%2\\\",\\\"statusName\\\":\\\"packaged\\\"}\"")
        .arg(thread)
        .arg(i);
}

// A stream on the standard output the program started with; standard output
// itself then goes to /dev/null.
inline FILE *divertStdout()
{
    FILE *results = fdopen(dup(STDOUT_FILENO), "w");
    const int devNull = ::open("/dev/null", O_WRONLY);
    std::fflush(stdout);
    dup2(devNull, STDOUT_FILENO);
    ::close(devNull);
    return results;
}

struct Result
{
    double wallMs = 0;
    bool stored = false;
    std::vector<qint64> callNs; // sorted
    double percentileMs(int percent) const { return callNs[callNs.size() * size_t(percent) / 100] / 1e6; }
};

inline Result run(const QString &dbPath)
{
    Result result;
    AppEnv env;
    KVAPI api;
    LogService logs(&api, &env);
    logs.writer()->start(dbPath);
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
                times.push_back(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin)
                        .count());
            }
        });
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    result.stored = logs.writer()->flush(120000);
    result.wallMs = wall.nsecsElapsed() / 1e6;
    LogPrinter::flush();
    for (const auto &times : perThread)
        result.callNs.insert(result.callNs.end(), times.begin(), times.end());
    std::sort(result.callNs.begin(), result.callNs.end());
    return result;
}

} // namespace logload
