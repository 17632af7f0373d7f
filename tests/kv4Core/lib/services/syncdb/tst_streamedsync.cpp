#include "unsettledmoney.h"
#include "appcore/appcore.h"
#include "appcore/appenv.h"
#include "backofficefixture.h"
#include "gzipbomb.h"
#include "memorybounds.h"
#include "futurewait.h"
#include "services/kvapi/kvapi.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/shared/synctables.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "services/syncdb/syncreplystream.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "testappcore.h"
#include "testcaseregistry.h"
#include "waituntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>

namespace {

// Orders, their receipts and items as another terminal left them at the back
// office, with texts that JSON has to escape, in more rows than one batch holds.
void seedOrders(BackOfficeEmulator &office, int orders, bool randomIds)
{
    for (int i = 0; i < orders; ++i) {
        const QString order = randomIds ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                        : QStringLiteral("order-%1").arg(i);
        const QString receipt = order + QStringLiteral("-r");
        office.tenant().upsertRow(QStringLiteral("order"),
                                  {{"uuid", order},
                                   {"number", QString::number(i)},
                                   {"status", i % 3 ? "given" : "packaged"},
                                   {"comment", QStringLiteral("«к окну» \"%1\" {[,]} \\ \u044f").arg(i)},
                                   {"number_guests", i % 7},
                                   {"created_at", 1700000000 + i},
                                   {"updated_at", 1700000000 + i}},
                                  1);
        office.tenant().upsertRow(QStringLiteral("receipt"),
                                  {{"uuid", receipt}, {"order_uuid", order}, {"total", i * 1.5},
                                   {"created_at", 1700000000 + i}, {"updated_at", 1700000000 + i}},
                                  1);
        office.tenant().upsertRow(QStringLiteral("receipt_item"),
                                  {{"uuid", receipt + QStringLiteral("-1")}, {"receipt_uuid", receipt},
                                   {"quantity", 0.25 * (i % 9)}, {"status", "ready"}, {"in_work", i % 2 == 0},
                                   {"created_at", 1700000000 + i}, {"updated_at", 1700000000 + i}},
                                  1);
    }
}

// Every row of every table the exchange writes, as text, in a fixed order;
// the back office's time of the answer left out (it differs between two answers).
QStringList dump()
{
    QStringList lines;
    for (const QString &table : BackSyncDBService::downloadTables()) {
        QSqlQuery query = AsyncSQLQuery::execSync(QStringLiteral("SELECT * FROM `%1`").arg(table), false);
        QStringList rows;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << query.record().fieldName(i) + QLatin1Char('=') + query.value(i).toString()
                              + QLatin1Char(':') + QString::number(query.value(i).metaType().id());
            const QString line = table + QLatin1Char(' ') + values.join(QLatin1Char(','));
            if (!line.contains(QLatin1String("key=last_update")))
                rows << line;
        }
        rows.sort();
        lines << rows;
    }
    return lines;
}

struct Terminal
{
    explicit Terminal(BackOfficeFixture &office) { office.signIn(*app.core().kvApi()); }
    ~Terminal()
    {
        app.core().backSync()->stop();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    TestAppCore app;
    BackSyncDBService &sync() { return *app.core().backSync(); }
};

} // namespace

class TestStreamedSync : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A first synchronisation written as its reply arrives leaves the point
    // database as the reply written whole, table by table, leaves it.
    void aStreamedFirstSyncWritesWhatTheWholeReplyWrites()
    {
        BackOfficeFixture office;
        seedOrders(office.emulator(), SyncReplyStream::BatchRows * 2 + 34, false);
        QStringList streamed;
        {
            Terminal terminal(office);
            terminal.sync().forceSyncAndWait();
            streamed = dump();
        }
        QStringList whole;
        {
            Terminal terminal(office);
            KVAPI &api = *terminal.app.core().kvApi();
            const QJsonObject reply = awaitFuture(api.requestSyncDB({}, -30, BackSyncDBService::downloadTables()));
            const QJsonObject tables = reply.value(QLatin1String("tables")).toObject();
            runOnPool([&] {
                for (auto it = tables.begin(); it != tables.end(); ++it) {
                    if (SyncTables::has(it.key(), SyncTables::BackOffice))
                        TablesUpdater::writeRows(it.key(), it.value().toArray(), TablesUpdater::Unconfirmed::KeepNewer, unsettledMoney());
                }
            });
            whole = dump();
        }
        QVERIFY(streamed.size() > 3 * (SyncReplyStream::BatchRows * 2 + 34));
        QCOMPARE(streamed.size(), whole.size());
        for (qsizetype i = 0; i < streamed.size(); ++i)
            QCOMPARE(streamed.at(i), whole.at(i));
    }

    // A large first synchronisation tells how far it has come, up to the
    // whole, while its tables are written.
    void aLargeDownloadTellsItsProgress()
    {
        BackOfficeFixture office;
        seedOrders(office.emulator(), 6000, true);
        Terminal terminal(office);
        QSignalSpy progress(&terminal.sync(), &ISyncDBService::syncProgress);
        QSignalSpy synced(&terminal.sync(), &ISyncDBService::tableSynced);
        QList<int> seen;
        QObject::connect(&terminal.sync(), &ISyncDBService::tableSynced, &terminal.sync(),
                         [&] { seen << (progress.isEmpty() ? -1 : progress.last().first().toInt()); });
        terminal.sync().forceSyncAndWait();
        QVERIFY(waitUntil([&] { return synced.contains(QVariantList{QStringLiteral("receipt_item")}); }));
        QVERIFY2(progress.size() >= 3, qPrintable(QString::number(progress.size())));
        int last = -1;
        for (const QVariantList &told : std::as_const(progress)) {
            QVERIFY(told.first().toInt() > last);
            last = told.first().toInt();
        }
        QCOMPARE(last, 100);
        // Told while the tables were being written, not only at their end.
        QVERIFY(std::any_of(seen.begin(), seen.end(), [](int percent) { return percent > 0 && percent < 100; }));
    }

    // A first synchronisation whose reply is a small gzip (4 MB) inflating
    // to an endless text, one row's value of 4 GiB: the exchange ends at the
    // bound of a value, long before the reply would have ended, with the
    // error staff read, shown as every failure of a first synchronisation
    // is; the terminal still waits for its data and its memory stays within
    // 256 MiB. The next exchange brings the point in.
    void aReplyPastItsBoundEndsTheExchange()
    {
        BackOfficeFixture office;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray bomb = GzipBomb::make("{\"timestamp\": 1700000000, \"tables\": {\"order\": [{\"uuid\": \"b\", \"comment\": \"",
                                               "x", qint64(4) * 1024 * 1024 * 1024, QByteArray());
        QVERIFY(bomb.size() > 1024 * 1024);
        QFile file(dir.filePath(QStringLiteral("reply.gz")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bomb) == bomb.size());
        file.close();
        HttpResponse reply;
        reply.bodyFile = file.fileName();
        reply.setHeader("Content-Type", "application/json");
        reply.setHeader("Content-Encoding", "gzip");
        office.emulator().addFault(QStringLiteral("/v2/sync-db"), BackOfficeEmulator::Fault::reply(reply));
        Terminal terminal(office);
        QSignalSpy errors(&terminal.sync(), &BackSyncDBService::syncError);
        QSignalSpy pushed(&terminal.sync(), &IService::push);
        QCoreApplication::processEvents();
        MemoryBounds::resetPeak();
        const qint64 before = MemoryBounds::peakResidentBytes();
        QElapsedTimer clock;
        clock.start();
        terminal.sync().forceSyncAndWait();
        QThreadPool::globalInstance()->waitForDone();
        const qint64 peak = MemoryBounds::peakResidentBytes();
        qInfo("%lld bytes of gzip: refused after %lld ms, %lld KiB resident before, %lld KiB at most",
              qint64(bomb.size()), clock.elapsed(), before / 1024, peak / 1024);
        if (MemoryBounds::hold)
            QVERIFY2(peak < 256 * 1024 * 1024, qPrintable(QString::number(peak)));
        QVERIFY(waitUntil([&] { return errors.size() == 1; }));
        QCOMPARE(errors.first().first().toString(), QStringLiteral("Ответ сервера слишком велик"));
        QVERIFY(waitUntil([&] { return !pushed.isEmpty(); }));
        QVERIFY(pushed.last().at(1).toString().contains(QStringLiteral("Ответ сервера слишком велик")));
        QVERIFY(terminal.sync().waitingFirstSync());
        // The catalogue, which nothing purges, tells whether the point came in.
        const auto menuRows = [] {
            QSqlQuery menu = AsyncSQLQuery::execSync(QStringLiteral("SELECT COUNT(*) FROM menu"), false);
            return menu.next() ? menu.value(0).toInt() : -1;
        };
        QCOMPARE(menuRows(), 0);

        terminal.sync().forceSyncAndWait();
        QVERIFY(waitUntil([&] { return !terminal.sync().waitingFirstSync(); }));
        QCOMPARE(menuRows(), 3);
        QCOMPARE(errors.size(), 1);
    }
};

KV_TEST_GUILESS_MAIN(TestStreamedSync)
#include "tst_streamedsync.moc"
