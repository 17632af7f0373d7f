// A terminal's first synchronisation against the back-office emulator (a
// program of its own, seeded with 20,000 and with 200,000 orders), beside a
// plain fetch-and-insert of the same rows: the reply fetched and parsed
// whole, then each table inserted in one transaction. Each side runs in a
// process of its own, so that its peak memory (VmHWM) is its own. Prints the
// time and the peak memory of both sides and the ratio of the times
// (targets: at most 1.5 x the plain time, at most 250 MB at 200,000 orders).

#include "services/syncdb/shared/ordermoneymerge.h"
#include "shared/dbtuning/immediatetransaction.h"
#include "shared/threadconnectionregistry.h"
#include "appcore/appcore.h"
#include "appcore/appenv.h"
#include "futurewait.h"
#include "services/kvapi/kvapi.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/shared/synctables.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "testappcore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>

namespace {

constexpr const char *Terminal = "pk-demo-0001";

bool writeSeed(const QString &path, int orders)
{
    QJsonArray rows;
    for (int i = 0; i < orders; ++i) {
        rows.append(QJsonObject{{"uuid", QStringLiteral("7d1c2b3a-0000-4000-8000-%1").arg(i, 12, 10, QChar('0'))},
                                {"number", QString::number(i)},
                                {"status", i % 3 ? "given" : "packaged"},
                                {"comment", QStringLiteral("Заказ к окну выдачи №%1").arg(i)},
                                {"table_uuid", "5a4b3c2d-0000-4000-8000-000000000101"},
                                {"shift_uuid", "5a4b3c2d-0000-4000-8000-000000000001"},
                                {"number_guests", i % 5},
                                {"created_by", 101},
                                {"created_at", 1700000000 + i},
                                {"updated_at", 1700000000 + i}});
    }
    const QJsonObject seed{
        {"domain", "demo"},
        {"point", QJsonObject{{"uuid", "p1"}, {"name", "Точка"}, {"is_active", true}}},
        {"terminals", QJsonArray{QJsonObject{{"uuid", Terminal}, {"state", "registered"}, {"user_id", 901}}}},
        {"tables", QJsonObject{{"order", rows}}}};
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(seed).toJson(QJsonDocument::Compact)) > 0;
}

qint64 peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

qint64 countOrders()
{
    QSqlQuery query = AsyncSQLQuery::execSync(QStringLiteral("SELECT COUNT(*) FROM `order`"), false);
    return query.next() ? query.value(0).toLongLong() : -1;
}

// One side, in this process: "result <ms> <peak KB> <orders stored>" on standard output.
int runSide(const QString &side, quint16 port)
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
    const QString config = QStringLiteral(
        R"({"enabled": true, "http_sync_ms": 60000, "http_sync_timeout_ms": 600000, "rows_to_sent": 100})");
    TestAppCore app({{QStringLiteral("sync-config"), config}});
    KVAPI &api = *app.core().kvApi();
    api.setHttps(false);
    api.setHost(KVAPI::defaultHost());
    api.setVersion(QStringLiteral("1.0.3"), QStringLiteral("109"));
    api.setAppNames(QStringLiteral("pk"), QStringLiteral("package"));
    awaitFuture(api.requestToken(QStringLiteral("demo"), QString::fromLatin1(Terminal)));
    QElapsedTimer timer;
    timer.start();
    if (side == QLatin1String("streamed")) {
        app.core().backSync()->forceSyncAndWait();
    } else {
        const QJsonObject reply =
            awaitFuture(api.requestSyncDB({}, -60, BackSyncDBService::downloadTables(), 600000));
        const QJsonObject tables = reply.value(QLatin1String("tables")).toObject();
        // As the streamed side: the orders' money settled once the tables are written.
        OrderMoneyMerge money(app.core().appEnv(), nullptr);
        runOnPool([&] {
            for (auto it = tables.begin(); it != tables.end(); ++it) {
                if (SyncTables::has(it.key(), SyncTables::BackOffice))
                    TablesUpdater::writeRows(it.key(), it.value().toArray(), TablesUpdater::Unconfirmed::Ignore, &money);
            }
            ImmediateTransaction transaction(ThreadConnectionRegistry::instance()->database());
            money.settle();
            transaction.commit();
        });
    }
    const qint64 ms = timer.elapsed();
    std::printf("result %lld %lld %lld\n", static_cast<long long>(ms), static_cast<long long>(peakKb()),
                static_cast<long long>(countOrders()));
    std::fflush(stdout);
    app.core().backSync()->stop();
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}

struct Measured
{
    double ms = -1;
    double peakMb = -1;
    qint64 orders = -1;
};

Measured runChild(const QString &side, quint16 port)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--side"), side, QString::number(port)});
    if (!child.waitForFinished(900000) || child.exitCode() != 0)
        return {};
    // The core's log shares the output: the line of the result is picked out.
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() == 4 && fields[0] == "result")
            return {fields[1].toDouble(), fields[2].toDouble() / 1024.0, fields[3].toLongLong()};
    }
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--side"))
        return runSide(args.at(2), quint16(args.at(3).toUInt()));

    QTemporaryDir dir;
    bool met = true;
    std::printf("first synchronisation (streamed) beside a plain fetch-and-insert of the same rows\n");
    std::printf("%9s %12s %12s %8s %14s %14s\n", "orders", "streamed ms", "plain ms", "ratio", "streamed MB", "plain MB");
    for (int orders : {20000, 200000}) {
        const QString seed = dir.filePath(QStringLiteral("seed-%1.json").arg(orders));
        if (!writeSeed(seed, orders)) {
            std::fprintf(stderr, "cannot write the seed\n");
            return 1;
        }
        QProcess office;
        office.setProcessChannelMode(QProcess::SeparateChannels);
        office.start(QStringLiteral(KV_EMULATOR_PROGRAM), {"--port", "0", "--data", seed, "--keep-seed-times"});
        while (office.waitForReadyRead(300000) && !office.canReadLine()) {
        }
        const QByteArray line = office.readLine().trimmed();
        if (!line.startsWith("port ")) {
            std::fprintf(stderr, "the emulator did not start\n");
            return 1;
        }
        const quint16 port = quint16(line.mid(5).toUInt());
        const Measured plain = runChild(QStringLiteral("plain"), port);
        const Measured streamed = runChild(QStringLiteral("streamed"), port);
        office.kill();
        office.waitForFinished();
        if (plain.orders < orders || streamed.orders < orders) {
            std::fprintf(stderr, "a side did not store the %d orders (plain %lld, streamed %lld)\n", orders,
                         static_cast<long long>(plain.orders), static_cast<long long>(streamed.orders));
            return 1;
        }
        const double ratio = streamed.ms / plain.ms;
        std::printf("%9d %12.0f %12.0f %8.2f %14.1f %14.1f\n", orders, streamed.ms, plain.ms, ratio, streamed.peakMb,
                    plain.peakMb);
        met = met && ratio <= 1.5 && (orders < 200000 || streamed.peakMb <= 250);
    }
    std::printf("targets: streamed time at most 1.5 x plain; streamed peak at most 250 MB at 200,000 orders: %s\n",
                met ? "met" : "NOT met");
    return met ? 0 : 1;
}
