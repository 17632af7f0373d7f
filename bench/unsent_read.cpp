// The read of the first unsent journal rows (the batch of one back-office
// exchange, SyncModel::unsentStatement) with no sent rows in front of them
// against the same read with 100,000 sent rows in front, each on a point
// database brought up to date by the migrations. Prints the median of many
// reads on both sides and their ratio; then the same two reads once more
// with the journal's index dropped, for comparison.

#include "models/syncmodel/syncmodel.h"
#include "benchpoint.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int SentInFront = 100000;
constexpr int Unsent = 100;
constexpr int Batch = 100;
constexpr int Reads = 300;

bool fill(QSqlDatabase &db, int sent)
{
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync, updated_by, updated_at) "
                                  "VALUES (?, ?, 'order', ?, ?, 1, 1700000000)"));
    const QString body = QStringLiteral(R"({"uuid":"e","status":"packaged","updated_at":1700000000})");
    for (int i = 0; i < sent + Unsent; ++i) {
        insert.addBindValue(QStringLiteral("row-%1").arg(i));
        insert.addBindValue(QStringLiteral("entity-%1").arg(i % 5000));
        insert.addBindValue(body);
        insert.addBindValue(i < sent ? 1 : 0);
        if (!insert.exec())
            return false;
    }
    return db.commit();
}

// Median microseconds of one read of the batch.
double medianRead(QSqlDatabase &db)
{
    std::vector<double> times;
    QSqlQuery read(db);
    read.prepare(SyncModel::unsentStatement(QStringLiteral("sync")));
    for (int i = 0; i < Reads; ++i) {
        QElapsedTimer timer;
        timer.start();
        read.bindValue(0, Batch);
        read.exec();
        int rows = 0;
        while (read.next())
            ++rows;
        times.push_back(double(timer.nsecsElapsed()) / 1000.0);
        if (rows != Batch) {
            std::fprintf(stderr, "read %d rows, expected %d\n", rows, Batch);
            return -1;
        }
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Side
{
    double empty = 0;
    double full = 0;
};

Side measure(bool dropIndex)
{
    Side side;
    for (int sent : {0, SentInFront}) {
        BenchPoint point;
        QSqlDatabase db = point.database();
        if (dropIndex)
            QSqlQuery(db).exec(QStringLiteral("DROP INDEX sync_is_sync_id"));
        if (!fill(db, sent))
            std::fprintf(stderr, "seeding failed\n");
        (sent == 0 ? side.empty : side.full) = medianRead(db);
    }
    return side;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Side indexed = measure(false);
    std::printf("unsent read of %d rows, %d reads, median:\n", Batch, Reads);
    std::printf("  0 sent rows in front:       %9.1f us\n", indexed.empty);
    std::printf("  %d sent rows in front:  %9.1f us\n", SentInFront, indexed.full);
    std::printf("  ratio (100,000 / 0):        %9.2f\n", indexed.full / indexed.empty);
    const Side bare = measure(true);
    std::printf("without the index: %.1f us and %.1f us, ratio %.2f\n", bare.empty, bare.full, bare.full / bare.empty);
    return indexed.full / indexed.empty <= 1.5 ? 0 : 1;
}
