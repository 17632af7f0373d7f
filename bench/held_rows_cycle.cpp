// One synchronisation cycle of a terminal against the back-office emulator
// (the exchange of the ordinary rows, the retry of the held rows, due at
// every cycle here, and the replay) with 1,000 and with 10,000 held journal
// rows of 12 KB, each of its own order with a later change waiting behind it.
// The emulator refuses the held rows for their size again at every retry, as
// a gateway with a body cap does, and every reply brings orders another
// terminal changed, so each cycle writes the table the held rows are about.
// While the cycles run, the order status flow is started again and again as a
// packer's presses would; its worst wait is printed beside the cycles.
// Prints the median cycle of both sides and their ratio (target: at most
// 1.5) and the status flow's worst time (target: at most 50 ms).

#include "appcore/appcore.h"
#include "appcore/appenv.h"
#include "backofficefixture.h"
#include "flowbench.h"
#include "flowrecords.h"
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
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int Cycles = 15;
constexpr int OrdinaryPerCycle = 5;
// Held rows are larger than the cap, ordinary batches smaller.
constexpr qint64 BodyCap = 8000;
constexpr int HeldBodyChars = 12 * 1024;
// Orders another terminal changed, brought by each reply.
constexpr int IncomingOrdersPerCycle = 20;
// A packer's presses of the status key while the cycles run.
constexpr int StatusPressEveryMs = 5;
const QString StatusOrder = QStringLiteral("o-status");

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
                               "VALUES (?, ?, 'order', ?, ?, 101, 1700000000)"),
                false, {QUuid::createUuid().toString(QUuid::WithoutBraces), entity, state == 3 ? body : QStringLiteral("{}"), state});
        }
    }
    AsyncSQLQuery::execSync(QStringLiteral("COMMIT"), false);
}

// The orders another terminal changed since the last cycle, as the back office holds them.
void changeOrdersElsewhere(BackOfficeEmulator &office, int cycle)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < IncomingOrdersPerCycle; ++i) {
        const QString uuid = QStringLiteral("elsewhere-%1-%2").arg(cycle).arg(i);
        office.tenant().upsertRow(QStringLiteral("order"),
                                  {{QStringLiteral("uuid"), uuid},
                                   {QStringLiteral("number"), QString::number(10000 + cycle * 100 + i)},
                                   {QStringLiteral("status"), QStringLiteral("created")},
                                   {QStringLiteral("created_at"), now},
                                   {QStringLiteral("updated_at"), now}},
                                  now);
    }
}

// Presses the status key every few milliseconds, one flow at a time, and
// keeps the longest time a press waited for its answer.
class StatusPresses
{
public:
    explicit StatusPresses(FlowBench &bench) : m_bench(bench)
    {
        m_timer.setInterval(StatusPressEveryMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { press(); });
    }
    void start() { m_timer.start(); }
    void stop()
    {
        m_timer.stop();
        while (m_inFlight)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    double worstMs() const { return m_worstMs; }
    int presses() const { return m_presses; }

private:
    void press()
    {
        if (m_inFlight)
            return;
        m_inFlight = true;
        ++m_presses;
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        const QString status = m_presses % 2 ? QStringLiteral("packaged") : QStringLiteral("created");
        m_bench.start(QStringLiteral("order_status"), {{QStringLiteral("uuid"), StatusOrder}, {QStringLiteral("statusName"), status}})
            .then(QCoreApplication::instance(), [this, timer](const FlowResult &) {
                m_worstMs = std::max(m_worstMs, timer->nsecsElapsed() / 1e6);
                m_inFlight = false;
            })
            .onFailed(QCoreApplication::instance(), [this] {
                std::fprintf(stderr, "the status flow failed\n");
                std::exit(1);
            });
    }

    FlowBench &m_bench;
    QTimer m_timer;
    bool m_inFlight = false;
    int m_presses = 0;
    double m_worstMs = 0;
};

struct Side
{
    double medianCycleMs = 0;
    double worstStatusMs = 0;
    int presses = 0;
};

Side measure(int held)
{
    const QString config = QStringLiteral(
        R"({"enabled": true, "http_sync_ms": 60000, "http_sync_timeout_ms": 5000, "rows_to_sent": 100})");
    BackOfficeFixture office;
    FlowBench bench({{QStringLiteral("sync-config"), config}});
    office.signIn(*bench.core().kvApi());
    BackSyncDBService &sync = *bench.core().backSync();
    qint64 now = 1000;
    sync.setRetryClock([&now] { return now; });
    sync.forceSyncAndWait();
    bench.store(FlowRecords::order(StatusOrder));
    seedHeld(held);
    office.emulator().setSyncDbCap(0, BodyCap);
    StatusPresses presses(bench);
    QList<double> times;
    for (int cycle = 0; cycle < Cycles; ++cycle) {
        QList<Sync> rows;
        for (int i = 0; i < OrdinaryPerCycle; ++i)
            rows << row(QStringLiteral("receipt_item_status_at"), QStringLiteral("o-%1-%2").arg(cycle).arg(i),
                        {{QStringLiteral("uuid"), QStringLiteral("o-%1-%2").arg(cycle).arg(i)}});
        awaitFuture(bench.env().syncModel.insert(rows));
        changeOrdersElsewhere(office.emulator(), cycle);
        // A retry of the held rows falls due at every cycle.
        now += BackSyncDBService::MaxHeldRetrySeconds + 1;
        presses.start();
        QElapsedTimer timer;
        timer.start();
        sync.forceSyncAndWait();
        times << timer.nsecsElapsed() / 1e6;
        presses.stop();
    }
    QSqlQuery left = AsyncSQLQuery::execSync(
        QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0 AND name = 'receipt_item_status_at'"), false);
    if (!left.next() || left.value(0).toInt() != 0) {
        std::fprintf(stderr, "ordinary rows were left unsent behind %d held rows\n", held);
        std::exit(1);
    }
    QSqlQuery incoming = AsyncSQLQuery::execSync(
        QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'elsewhere-%'"), false);
    if (!incoming.next() || incoming.value(0).toInt() != Cycles * IncomingOrdersPerCycle) {
        std::fprintf(stderr, "the orders changed elsewhere were not all written\n");
        std::exit(1);
    }
    sync.stop();
    QThreadPool::globalInstance()->waitForDone();
    std::sort(times.begin(), times.end());
    return {times.at(times.size() / 2), presses.worstMs(), presses.presses()};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Side thousand = measure(1000);
    const Side tenThousand = measure(10000);
    const double ratio = tenThousand.medianCycleMs / thousand.medianCycleMs;
    const double worst = std::max(thousand.worstStatusMs, tenThousand.worstStatusMs);
    std::printf("one cycle (ordinary rows, orders from the back office, a due retry of the held rows, the replay),\n"
                "held rows of %d KB, median of %d cycles; the status flow pressed every %d ms meanwhile:\n",
                HeldBodyChars / 1024, Cycles, StatusPressEveryMs);
    std::printf("  1,000 held rows:   %8.1f ms a cycle, status flow at worst %6.1f ms (%d presses)\n",
                thousand.medianCycleMs, thousand.worstStatusMs, thousand.presses);
    std::printf("  10,000 held rows:  %8.1f ms a cycle, status flow at worst %6.1f ms (%d presses)\n",
                tenThousand.medianCycleMs, tenThousand.worstStatusMs, tenThousand.presses);
    std::printf("  ratio (10,000 / 1,000): %.2f (target at most 1.5)\n", ratio);
    std::printf("  status flow at worst: %.1f ms (target at most 50)\n", worst);
    return ratio <= 1.5 && worst <= 50 ? 0 : 1;
}
