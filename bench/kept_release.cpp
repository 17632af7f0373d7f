// A master taking 100,000 kept journal rows on for the back office while a
// flow writes every 5 ms through the write order, as the flows do: the
// release as one statement in one place of the write order, against the
// release a slice of SyncModel::ReleaseSliceRows rows at a time
// (SyncModel::releaseKept). Prints, for each, the whole release's time and
// the longest a flow's write waited meanwhile, and the ratio of the waits.

#include "models/syncmodel/syncmodel.h"
#include "repos/syncrepo.h"
#include "benchpoint.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/writeorder/writeorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThreadPool>
#include <QVariant>

#include <atomic>
#include <cstdio>
#include <functional>

namespace {

constexpr int KeptRows = 100000;

bool seed(const QSqlDatabase &db)
{
    QSqlDatabase connection = db;
    connection.transaction();
    QSqlQuery insert(connection);
    insert.prepare(QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync, updated_by, updated_at) "
                                  "VALUES (?, ?, 'order', ?, ?, 1, 1700000000)"));
    for (int i = 0; i < KeptRows; ++i) {
        insert.addBindValue(QStringLiteral("row-%1").arg(i));
        insert.addBindValue(QStringLiteral("order-%1").arg(i % 5000));
        insert.addBindValue(QStringLiteral(R"({"uuid":"order-%1","status":"packaged","updated_at":1700000000})").arg(i));
        insert.addBindValue(int(SyncRepo::Kept));
        if (!insert.exec())
            return false;
    }
    return connection.commit();
}

struct Measured
{
    qint64 releaseMs = 0;
    qint64 longestWaitMs = 0;
    int writes = 0;
};

// Runs `release` while a flow writes every 5 ms through the write order.
Measured measure(const std::function<void()> &release)
{
    std::atomic<bool> done{false};
    std::atomic<qint64> longest{0};
    std::atomic<int> writes{0};
    QThreadPool flows;
    flows.start([&] {
        int n = 0;
        while (!done.load()) {
            QElapsedTimer waited;
            waited.start();
            WriteOrder::instance()
                .submit([n] {
                    AsyncSQLQuery::execSync(QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) "
                                                           "VALUES (?, 'flow', 'order', '{}', 0)"),
                                            false, {QStringLiteral("flow-%1-%2").arg(n).arg(qintptr(&n))});
                })
                .waitForFinished();
            longest = std::max(longest.load(), waited.elapsed());
            ++writes;
            ++n;
            QThread::msleep(5);
        }
    });
    QThread::msleep(50);
    QElapsedTimer timer;
    timer.start();
    release();
    Measured measured;
    measured.releaseMs = timer.elapsed();
    done = true;
    flows.waitForDone();
    measured.longestWaitMs = longest.load();
    measured.writes = writes.load();
    return measured;
}

int keptLeft()
{
    QSqlQuery query = AsyncSQLQuery::execSync(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 4"), false);
    return query.next() ? query.value(0).toInt() : -1;
}

void keepAgain()
{
    AsyncSQLQuery::execSync(QStringLiteral("UPDATE sync SET is_sync = 4 WHERE uuid LIKE 'row-%'"), false);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchPoint point;
    if (!seed(point.database())) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    SyncModel journal;
    const Measured whole = measure([] {
        WriteOrder::instance()
            .submit([] {
                AsyncSQLQuery::execSync(QStringLiteral("UPDATE sync SET is_sync = ? WHERE is_sync = ?"), false,
                                        {int(SyncRepo::Unsent), int(SyncRepo::Kept)});
            })
            .waitForFinished();
    });
    const int leftWhole = keptLeft();
    keepAgain();
    const Measured sliced = measure([&] { journal.releaseKept(JournalRoad::Event::BecameMaster).waitForFinished(); });
    const int leftSliced = keptLeft();
    std::printf("release of %d kept rows while a flow writes every 5 ms\n", KeptRows);
    std::printf("  one statement: %lld ms, a flow's write waited at most %lld ms (%d writes), %d kept left\n",
                whole.releaseMs, whole.longestWaitMs, whole.writes, leftWhole);
    std::printf("  slices of %d:  %lld ms, a flow's write waited at most %lld ms (%d writes), %d kept left\n",
                SyncModel::ReleaseSliceRows, sliced.releaseMs, sliced.longestWaitMs, sliced.writes, leftSliced);
    std::printf("  longest wait, one statement / slices: %.1f\n",
                double(whole.longestWaitMs) / double(std::max<qint64>(1, sliced.longestWaitMs)));
    return leftWhole == 0 && leftSliced == 0 ? 0 : 1;
}
