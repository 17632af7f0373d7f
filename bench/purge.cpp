// The retention purge of 200,000 age-check records whose order is gone
// (RotationRepo::removeOrphanMaxLogs, issued on the main thread as the
// retention service's chain issues it, run on the pool) against the sqlite3
// shell running the same DELETE on an identical copy of the database
// (process start included). Meanwhile a 5 ms timer on the main thread
// measures how late the event loop gets to it. Three rounds; prints both
// sides, the worst lag and the ratio of the medians.

#include "repos/rotationrepo.h"
#include "services/db/dbservice.h"
#include "services/db/migrations/migrationlist.h"
#include "sqliteshell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QVariant>

#include <cstdio>

namespace {

// Orphans and Kept are both the seed sizes and the expected outcome: a correct purge reports
// 200000 rows removed and leaves 2000. Changing either one changes the seeding and the check
// together.
constexpr int Orphans = 200000;
constexpr int Kept = 2000;
constexpr int Rounds = 3;
const char *const PurgeSql = "DELETE FROM max_logs WHERE order_uuid NOT IN (SELECT uuid FROM `order`)";

// Builds the database that every round copies. The migrations create the tables, then 2000 orders
// with one log each and 200000 logs without an order go in. False means an insert or the commit
// failed.
bool seed(const QString &path)
{
    DBService service(path, createMigrations(), createCumulativeMigration());
    service.run();
    QSqlDatabase db = service.database();
    // One transaction spans all 204000 inserts; without it each insert would commit by itself and
    // seeding would take far longer.
    db.transaction();
    QSqlQuery order(db);
    order.prepare(QStringLiteral("INSERT INTO `order` (uuid, shift_uuid) VALUES (?, 's')"));
    QSqlQuery log(db);
    log.prepare(QStringLiteral("INSERT INTO max_logs (uuid, order_uuid, request_id, is_adult, response_is_ok, "
                               "response_body, created_at, updated_at) VALUES (?, ?, 'req', 1, 1, '{\"ok\":true}', 1, 1)"));
    for (int i = 0; i < Kept; ++i) {
        // Values bind by position, so the calls must follow the order of the placeholders; after
        // exec the next round of binding starts again at the first one.
        order.addBindValue(QStringLiteral("order-%1").arg(i));
        log.addBindValue(QStringLiteral("kept-%1").arg(i));
        log.addBindValue(QStringLiteral("order-%1").arg(i));
        if (!order.exec() || !log.exec())
            return false;
    }
    for (int i = 0; i < Orphans; ++i) {
        // No order is ever named gone-N, so the NOT IN of the purge matches each of these rows,
        // while kept-N points at the existing order-N.
        log.addBindValue(QStringLiteral("orphan-%1").arg(i));
        log.addBindValue(QStringLiteral("gone-%1").arg(i));
        if (!log.exec())
            return false;
    }
    return db.commit();
}

// Gives -1 when the query fails, which can never equal Kept and so shows up as a mismatch.
qlonglong count(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SELECT count(*) FROM max_logs")) && query.next() ? query.value(0).toLongLong() : -1;
}

// Milliseconds of the purge; `lagMs` the worst lateness of a 5 ms timer meanwhile.
double timeProject(const QString &path, double *lagMs)
{
    DBService service(path, createMigrations(), createCumulativeMigration());
    service.run();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceTick;
    double worst = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // The lateness is the gap since the previous tick less the 5 ms interval: a tick after 12
        // ms counts as 7. Early ticks give negative values, which the starting 0 absorbs.
        worst = qMax(worst, sinceTick.nsecsElapsed() / 1e6 - 5.0);
        sinceTick.restart();
    });
    QElapsedTimer timer;
    timer.start();
    // Has to start before the timer does, since the first tick already reads it.
    sinceTick.start();
    tick.start(5);
    int removed = 0;
    QFuture<int> purged = RotationRepo::removeOrphanMaxLogs();
    // Ticks are delivered only while an event loop runs here; blocking on the result instead would
    // silence the timer and leave the lag at 0.
    waitWithEventLoop(QFuture<void>(purged));
    removed = purged.result();
    // Read before the row count below, so the check is not part of the measured time.
    const double ms = timer.nsecsElapsed() / 1e6;
    tick.stop();
    *lagMs = worst;
    if (removed != Orphans || count(service.database()) != Kept)
        std::fprintf(stderr, "project: removed %d, %lld left\n", removed, count(service.database()));
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString shell = sqliteShell();
    if (shell.isEmpty())
        return 1;
    QTemporaryDir dir;
    const QString seeded = dir.filePath(QStringLiteral("seeded.db"));
    if (!seed(seeded)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    const QString script = dir.filePath(QStringLiteral("purge.sql"));
    {
        // The inner scope closes the file, so the script is complete on disk before the shell
        // reads it.
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        QTextStream(&file) << PurgeSql << ";\n";
    }
    std::printf("max_logs: %d rows whose order is gone, %d kept\n", Orphans, Kept);
    QList<double> project, shellTimes;
    double worstLag = 0;
    for (int round = 0; round < Rounds; ++round) {
        const QString mine = dir.filePath(QStringLiteral("project-%1.db").arg(round));
        const QString theirs = dir.filePath(QStringLiteral("shell-%1.db").arg(round));
        // The purge empties its database of orphans, so each side needs a fresh copy in each
        // round. QFile::copy does not overwrite, hence the round number in the names.
        QFile::copy(seeded, mine);
        QFile::copy(seeded, theirs);
        double lag = 0;
        project << timeProject(mine, &lag);
        worstLag = qMax(worstLag, lag);
        double ms = 0;
        if (!runShell(shell, theirs, script, &ms))
            return 1;
        shellTimes << ms;
        std::printf("round %d: RotationRepo %.1f ms (main loop lag %.1f ms), sqlite3 shell %.1f ms\n", round + 1,
                    project.last(), lag, shellTimes.last());
    }
    // With three rounds the median is the middle time, so one slow round does not move the ratio;
    // the lag is instead the maximum over all rounds.
    const double p = median(project);
    const double s = median(shellTimes);
    std::printf("median: RotationRepo %.1f ms, sqlite3 shell %.1f ms; worst main loop lag %.1f ms (target: at most 20)\n",
                p, s, worstLag);
    std::printf("RotationRepo/shell time ratio %.2f (target: at most 1.50)\n", p / s);
    std::printf("ratio %.2f\n", p / s);
    return 0;
}
