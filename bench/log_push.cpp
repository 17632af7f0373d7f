// The log push's read (the oldest 100 unsent records of the push level) over
// a logs database of 10,000 rows and one of 2,000,000, in one run: the
// median of 50 reads on each, and their ratio. The rows are what a terminal
// gathers: 60 % debug and 30 % info records (below the push level, never
// sent), warnings and errors sent but for the last 150, spread over 60 days.
// Then one retention pass with the row limit (200,000) over the large one:
// its time and the file's size before and after.
// First, a back office away for long: the same read over 1,000 and over
// 190,000 unsent rows of the push level, each also with the former read (one
// statement ordering every unsent row of the level), and the ratios.
//
// Usage: bench_log_push [large-rows]   (default 2000000)

#include "repos/rotationrepo.h"
#include "services/logs/logretention.h"
#include "services/logs/logwriter.h"
#include "shared/dbtuning/dbtuning.h"
#include "shared/logmessage.h"
#include "shared/threadconnectionregistry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int SmallRows = 10000;
constexpr int Unsent = 150;
constexpr int Reads = 50;
constexpr qint64 StatedBytesAfterRetention = qint64(64) << 20;
constexpr int FewUnsent = 1000;
constexpr int ManyUnsent = 190000;

int levelOf(qint64 i)
{
    const int slot = int(i % 20);
    return slot < 12 ? LogDebug : slot < 18 ? LogInfo : slot < 19 ? LogWarning : LogCritical;
}

// With `allUnsent`, every row is an unsent warning or error.
bool fill(const QSqlDatabase &db, qint64 rows, bool allUnsent = false)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 span = qint64(60) * 86400;
    // Rows of the push level from this one on stay unsent.
    const qint64 firstUnsent = rows - Unsent * 10;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN")))
        return false;
    query.prepare(QStringLiteral("INSERT INTO logs (level, file, line, function, message, created_at, is_sync) "
                                 "VALUES (?, 'backsyncdbservice', 214, 'BackSyncDBService::cycle', ?, ?, ?)"));
    for (qint64 i = 0; i < rows; ++i) {
        const int level = allUnsent ? (i % 4 == 3 ? LogCritical : LogWarning) : levelOf(i);
        query.bindValue(0, level);
        query.bindValue(1, QStringLiteral("[SYNC][HTTP] op=cycle status=ok sent=%1 received=%2 batch=500 ms=%3")
                               .arg(i % 97).arg(i % 1013).arg(i % 389));
        query.bindValue(2, now - span + span * i / rows);
        query.bindValue(3, !allUnsent && level >= LogWarning && i < firstUnsent ? 1 : 0);
        if (!query.exec())
            return false;
    }
    return QSqlQuery(db).exec(QStringLiteral("COMMIT"));
}

qint64 fileBytes(const QString &path)
{
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

// The median time of `read` (after three unmeasured ones), in milliseconds.
template<typename Read>
double medianMs(Read read)
{
    std::vector<double> times;
    for (int i = 0; i < Reads + 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        read();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (i >= 3)
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A logs database of `rows` rows at `path`, made by the writer's migrations;
// the median time of the push's read over it, in milliseconds, and with
// `formerMs` that of the former read.
double pushReadMs(const QString &path, qint64 rows, bool *ok, bool allUnsent = false, double *formerMs = nullptr)
{
    LogWriter writer;
    writer.start(path);
    const QSqlDatabase db = ThreadConnectionRegistry::instance()->logDatabase();
    *ok = fill(db, rows, allUnsent);
    const double ms = medianMs([&] { *ok = *ok && writer.unsent(LogWarning, 100).ids.size() == 100; });
    if (formerMs) {
        QSqlQuery former(db);
        former.prepare(QStringLiteral("SELECT * FROM logs WHERE id IN (SELECT id FROM logs WHERE is_sync = 0 AND "
                                      "level >= ? ORDER BY id LIMIT ?) ORDER BY id"));
        *formerMs = medianMs([&] {
            former.addBindValue(int(LogWarning));
            former.addBindValue(100);
            // The rows become the same objects the push sends.
            QJsonArray rows;
            *ok = *ok && former.exec();
            while (former.next()) {
                const QSqlRecord row = former.record();
                QJsonObject object;
                for (int i = 0; i < row.count(); ++i)
                    object.insert(row.fieldName(i), QJsonValue::fromVariant(row.value(i)));
                rows.append(object);
            }
            *ok = *ok && rows.size() == 100;
        });
    }
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 largeRows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 2000000;
    QTemporaryDir dir;
    bool smallOk = false;
    bool largeOk = false;
    const QString smallPath = dir.filePath(QStringLiteral("small.db"));
    const QString largePath = dir.filePath(QStringLiteral("large.db"));
    bool fewOk = false;
    bool manyOk = false;
    double fewFormerMs = 0;
    double manyFormerMs = 0;
    const double fewMs = pushReadMs(dir.filePath(QStringLiteral("few.db")), FewUnsent, &fewOk, true, &fewFormerMs);
    const double manyMs = pushReadMs(dir.filePath(QStringLiteral("many.db")), ManyUnsent, &manyOk, true, &manyFormerMs);
    const double smallMs = pushReadMs(smallPath, SmallRows, &smallOk);
    const double largeMs = pushReadMs(largePath, largeRows, &largeOk);
    if (!smallOk || !largeOk || !fewOk || !manyOk) {
        std::fprintf(stderr, "a logs database could not be filled or read\n");
        return 1;
    }

    // The large one stays the process's logs database: one retention pass.
    const QSqlDatabase db = ThreadConnectionRegistry::instance()->logDatabase();
    DbTuning::checkpoint(db, QStringLiteral("logs"));
    const qint64 bytesBefore = fileBytes(largePath);
    QElapsedTimer clock;
    clock.start();
    const qint64 removed = LogRetention::prune(db, 30, LogWarning, LogRetention::DefaultMaxRows);
    QFuture<bool> compacted = RotationRepo::compact(2048, 20, true);
    compacted.waitForFinished();
    const qint64 retentionMs = clock.elapsed();
    const qint64 rowsLeft = LogRetention::rowCount(db);
    const qint64 bytesAfter = fileBytes(largePath);

    std::printf("push read, %d unsent rows: %.3f ms, former read %.3f ms (median of %d)\n", FewUnsent, fewMs,
                fewFormerMs, Reads);
    std::printf("push read, %d unsent rows: %.3f ms, former read %.3f ms (median of %d)\n", ManyUnsent, manyMs,
                manyFormerMs, Reads);
    std::printf("ratio %d to %d unsent rows: %.2f (former read %.2f)\n", ManyUnsent, FewUnsent, manyMs / fewMs,
                manyFormerMs / fewFormerMs);
    std::printf("push read, %d rows: %.3f ms (median of %d)\n", SmallRows, smallMs, Reads);
    std::printf("push read, %lld rows: %.3f ms (median of %d)\n", largeRows, largeMs, Reads);
    std::printf("retention pass (30 days, limit %d rows): %lld ms, %lld rows removed, %lld left, vacuumed %s\n",
                LogRetention::DefaultMaxRows, retentionMs, removed, rowsLeft, compacted.result() ? "yes" : "no");
    std::printf("file: %.1f MB before, %.1f MB after (stated bound %.0f MB: %s)\n", bytesBefore / 1048576.0,
                bytesAfter / 1048576.0, StatedBytesAfterRetention / 1048576.0,
                bytesAfter <= StatedBytesAfterRetention ? "within" : "OVER");
    std::printf("ratio %.2f\n", largeMs / smallMs);
    return bytesAfter <= StatedBytesAfterRetention ? 0 : 1;
}
