// The time one logMessage call costs its caller: 100,000 records from 4
// threads through the log service with storage on (standard output sent to
// /dev/null), three rounds. Prints the median and 99th percentile of each
// round and compares the middle round's 99th percentile with the target of
// 0.1 ms per call.

#include "logload.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Rounds = 3;
constexpr double TargetMs = 0.1;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    FILE *results = logload::divertStdout();
    std::vector<double> p99s;
    for (int round = 0; round < Rounds; ++round) {
        const logload::Result load = logload::run(dir.filePath(QStringLiteral("logs-%1.db").arg(round)));
        if (!load.stored) {
            std::fprintf(results, "log service did not store every record\n");
            return 1;
        }
        p99s.push_back(load.percentileMs(99));
        std::fprintf(results, "round %d: %d records from %d threads, median %.4f ms, p99 %.4f ms, p99.9 %.4f ms\n",
                     round + 1, logload::Threads * logload::PerThread, logload::Threads, load.percentileMs(50),
                     load.percentileMs(99), load.callNs[load.callNs.size() * 999 / 1000] / 1e6);
    }
    std::sort(p99s.begin(), p99s.end());
    const double p99 = p99s[p99s.size() / 2];
    std::fprintf(results, "logMessage p99 per call (middle round): %.4f ms\n", p99);
    std::fprintf(results, "target: %.4f ms\n", TargetMs);
    std::fprintf(results, "ratio %.2f\n", p99 / TargetMs);
    std::fclose(results);
    return 0;
}
