// One synchronisation cycle of a terminal against the back-office emulator
// (the exchange of the ordinary rows, the retry of the held rows, due at
// every cycle here, and the replay) with 1,000 and with 10,000 held journal
// rows, each of its own record with a later change waiting behind it. The
// emulator refuses the held rows for their size again at every retry, as a
// gateway with a body cap does. Prints the median cycle of both sides and
// their ratio (target: at most 2).

#include "appcore/appcore.h"
#include "appcore/appenv.h"
#include "backofficefixture.h"
#include "futurewait.h"
#include "services/syncdb/backsyncdbservice.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "testappcore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Cycles = 15;
constexpr int OrdinaryPerCycle = 5;
// Held rows are larger than the cap, ordinary batches smaller.
constexpr qint64 BodyCap = 2000;
constexpr int HeldBodyChars = 2500;

Sync row(const QString &table, const QString &entity, const QJsonObject &body)
{
    Sync r;
    r.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.entity_uuid = entity;
    r.name = table;
    r.body = body;
    r.updated_by = 101;
    r.updated_at = QDateTime::currentSecsSinceEpoch();
    return r;
}

void seedHeld(int held)
{
    const QString comment(HeldBodyChars, QLatin1Char('x'));
    AsyncSQLQuery::execSync(QStringLiteral("BEGIN"), false);
    for (int i = 0; i < held; ++i) {
        const QString entity = QStringLiteral("held-%1").arg(i);
        const QString body = QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("uuid"), entity}, {QStringLiteral("comment"), comment}})
                .toJson(QJsonDocument::Compact));
        for (int state : {3, 0}) {
            AsyncSQLQuery::execSync(
                QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync, updated_by, updated_at) "
                               "VALUES (?, ?, 'client', ?, ?, 101, 1700000000)"),
                false, {QUuid::createUuid().toString(QUuid::WithoutBraces), entity, state == 3 ? body : QStringLiteral("{}"), state});
        }
    }
    AsyncSQLQuery::execSync(QStringLiteral("COMMIT"), false);
}

double medianCycle(int held)
{
    const QString config = QStringLiteral(
        R"({"enabled": true, "http_sync_ms": 60000, "http_sync_timeout_ms": 5000, "rows_to_sent": 100})");
    BackOfficeFixture office;
    TestAppCore app({{QStringLiteral("sync-config"), config}});
    office.signIn(*app.core().kvApi());
    BackSyncDBService &sync = *app.core().backSync();
    qint64 now = 1000;
    sync.setRetryClock([&now] { return now; });
    sync.forceSyncAndWait();
    seedHeld(held);
    office.emulator().setSyncDbCap(0, BodyCap);
    QList<double> times;
    for (int cycle = 0; cycle < Cycles; ++cycle) {
        QList<Sync> rows;
        for (int i = 0; i < OrdinaryPerCycle; ++i)
            rows << row(QStringLiteral("receipt_item_status_at"), QStringLiteral("o-%1-%2").arg(cycle).arg(i),
                        {{QStringLiteral("uuid"), QStringLiteral("o-%1-%2").arg(cycle).arg(i)}});
        awaitFuture(app.env().syncModel.insert(rows));
        // A retry of the held rows falls due at every cycle.
        now += BackSyncDBService::MaxHeldRetrySeconds + 1;
        QElapsedTimer timer;
        timer.start();
        sync.forceSyncAndWait();
        times << timer.nsecsElapsed() / 1e6;
    }
    QSqlQuery left = AsyncSQLQuery::execSync(
        QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0 AND name = 'receipt_item_status_at'"), false);
    if (!left.next() || left.value(0).toInt() != 0) {
        std::fprintf(stderr, "ordinary rows were left unsent behind %d held rows\n", held);
        std::exit(1);
    }
    sync.stop();
    QThreadPool::globalInstance()->waitForDone();
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const double thousand = medianCycle(1000);
    const double tenThousand = medianCycle(10000);
    std::printf("one cycle (ordinary rows, a due retry of the held rows, the replay), median of %d:\n", Cycles);
    std::printf("  1,000 held rows:   %8.1f ms\n", thousand);
    std::printf("  10,000 held rows:  %8.1f ms\n", tenThousand);
    std::printf("  ratio (10,000 / 1,000): %.2f (target at most 2)\n", tenThousand / thousand);
    return tenThousand / thousand <= 2.0 ? 0 : 1;
}
