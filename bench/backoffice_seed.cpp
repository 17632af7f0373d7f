// The back-office emulator's start over a seed file of 20,000 and of 200,000
// order rows: the time from starting the program to the port it prints, the
// seed read and loaded. Loading is linear in the rows, so ten times the rows
// take about ten times as long; prints both times and their ratio.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

bool writeSeed(const QString &path, int rows)
{
    QJsonArray orders;
    for (int i = 0; i < rows; ++i) {
        orders.append(QJsonObject{{"uuid", QStringLiteral("7d1c2b3a-0000-4000-8000-%1").arg(i, 12, 10, QChar('0'))},
                                  {"number", i},
                                  {"status", "given"},
                                  {"created_at", 1700000000 + i},
                                  {"updated_at", 1700000000 + i}});
    }
    const QJsonObject seed{{"domain", "demo"},
                           {"point", QJsonObject{{"uuid", "p1"}, {"is_active", true}}},
                           {"tables", QJsonObject{{"order", orders}}}};
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(seed).toJson(QJsonDocument::Compact)) > 0;
}

// Milliseconds until the program prints its port, or -1.
qint64 startTime(const QString &seedPath)
{
    QProcess program;
    QElapsedTimer timer;
    timer.start();
    program.start(QStringLiteral(KV_EMULATOR_PROGRAM), {"--port", "0", "--data", seedPath});
    if (!program.waitForStarted())
        return -1;
    while (!program.canReadLine()) {
        if (!program.waitForReadyRead(300000))
            return -1;
    }
    const qint64 elapsed = timer.elapsed();
    program.kill();
    program.waitForFinished();
    return program.readLine().startsWith("port ") ? elapsed : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString small = dir.filePath("small.json");
    const QString large = dir.filePath("large.json");
    if (!writeSeed(small, 20000) || !writeSeed(large, 200000)) {
        std::fprintf(stderr, "cannot write the seeds\n");
        return 1;
    }
    const qint64 smallMs = startTime(small);
    const qint64 largeMs = startTime(large);
    if (smallMs < 0 || largeMs < 0) {
        std::fprintf(stderr, "the emulator did not start\n");
        return 1;
    }
    std::printf("start with 20,000 rows:  %lld ms\n", static_cast<long long>(smallMs));
    std::printf("start with 200,000 rows: %lld ms\n", static_cast<long long>(largeMs));
    std::printf("ratio 200,000 / 20,000:  %.2f (at most 12)\n", double(largeMs) / double(std::max<qint64>(smallMs, 1)));
    return 0;
}
