#include "appcore/appcore.h"
#include "backofficefixture.h"
#include "futurewait.h"
#include "logcapture.h"
#include "services/kvapi/kvapi.h"
#include "services/kvapi/kvapiservice.h"
#include "services/kvapi/networkexception.h"
#include "repos/versionclock.h"
#include "services/syncdb/backsyncdbservice.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "testappcore.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

namespace {

const QString Order5001 = QStringLiteral("7d1c2b3a-0000-4000-8000-000000005001");
const QString Order5002 = QStringLiteral("7d1c2b3a-0000-4000-8000-000000005002");
const QString SyncDb = QStringLiteral("/v2/sync-db");

QVariant scalar(const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery query = AsyncSQLQuery::execSync(sql, false, binds);
    return query.next() ? query.value(0) : QVariant();
}

int count(const QString &table)
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt();
}

// Stands for the application behind the cores: counts the quit requests they
// let through (and stops them there, since no test loop is to end).
struct QuitWatch : QObject
{
    int passed = 0;
    QuitWatch() { QCoreApplication::instance()->installEventFilter(this); }
    // Asks to quit as a closed last window does; true when the request was taken.
    bool ask()
    {
        QEvent quit(QEvent::Quit);
        return QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Quit)
            return false;
        ++passed;
        return true;
    }
};

// Turns the event loop until `done` holds or `ms` have passed.
bool waitUntil(const std::function<bool()> &done, int ms = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

QString syncConfig(int ms, int rows = 100, bool enabled = true)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("enabled"), enabled},
                                                       {QStringLiteral("http_sync_ms"), ms},
                                                       {QStringLiteral("http_sync_timeout_ms"), 5000},
                                                       {QStringLiteral("rows_to_sent"), rows}})
                                 .toJson(QJsonDocument::Compact));
}

// One journal row as a flow writes it.
Sync journalRow(const QString &table, const QJsonObject &body, const QString &entity = QString())
{
    Sync row;
    row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.entity_uuid = entity.isEmpty() ? body.value(QLatin1String("uuid")).toString() : entity;
    row.name = table;
    row.body = body;
    row.updated_by = 101;
    row.updated_at = QDateTime::currentSecsSinceEpoch();
    return row;
}

// The statuses of the order rows the emulator received, in the order received.
QStringList receivedStatuses(BackOfficeEmulator &emulator, const QString &uuid)
{
    QStringList statuses;
    for (const HttpRequest &request : emulator.requests(SyncDb)) {
        for (const QJsonValue &row : QJsonDocument::fromJson(request.body).array()) {
            const QJsonObject fields = row.toObject().value(QLatin1String("fields")).toObject();
            if (fields.value(QLatin1String("uuid")).toString() == uuid)
                statuses << fields.value(QLatin1String("status")).toString();
        }
    }
    return statuses;
}

QJsonObject emulatorRow(BackOfficeEmulator &emulator, const QString &table, const QString &uuid)
{
    for (const QJsonObject &row : emulator.tenant().rows(table)) {
        if (row.value(QLatin1String("uuid")).toString() == uuid)
            return row;
    }
    return {};
}

// The order's status on the terminal.
QString localStatus(const QString &uuid)
{
    return scalar(QStringLiteral("SELECT status FROM `order` WHERE uuid = ?"), {uuid}).toString();
}

// Waits for the start of a second with most of it still ahead, so that what
// follows is stamped within that one second.
void waitForAFreshSecond()
{
    while (QDateTime::currentMSecsSinceEpoch() % 1000 > 150)
        QTest::qWait(5);
}

// The rows of the accepted sync-db requests of one table, in the order received.
QStringList acceptedRows(BackOfficeEmulator &emulator, int cap)
{
    QStringList uuids;
    for (const HttpRequest &request : emulator.requests(SyncDb)) {
        const QJsonArray rows = QJsonDocument::fromJson(request.body).array();
        if (rows.size() > cap)
            continue;
        for (const QJsonValue &row : rows)
            uuids << row.toObject().value(QLatin1String("fields")).toObject().value(QLatin1String("uuid")).toString();
    }
    return uuids;
}

// A client whose sync-db request throws something outside the application's
// exceptions, once.
class ThrowingApi : public KVAPI
{
public:
    int calls = 0;
    APIFuture streamSyncDB(const QJsonArray &body, qlonglong updateAt, const QStringList &tables, int timeout,
                           std::shared_ptr<ReplyStream> rows) override
    {
        if (++calls == 1)
            throw std::runtime_error("broken reply");
        return KVAPI::streamSyncDB(body, updateAt, tables, timeout, rows);
    }
};

// A whole core over a fresh point database, signed in to the emulator.
struct Terminal
{
    explicit Terminal(const QList<ConfigTable::Row> &rows = {}) : app(rows) { office.signIn(*app.core().kvApi()); }
    // The core's own pool work (the environment's reloads) ends before it goes.
    ~Terminal()
    {
        app.core().backSync()->stop();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    BackOfficeFixture office;
    TestAppCore app;
    AppCore &core() { return app.core(); }
    BackSyncDBService &sync() { return *app.core().backSync(); }
    BackOfficeEmulator &emulator() { return office.emulator(); }
    SyncModel &journal() { return app.env().syncModel; }
    // The steady clock of the held rows' retries and the calls' back-off, moved by the test.
    qint64 now = 1000;
    void pinRetryClock() { sync().setRetryClock([this] { return now; }); }
    int unsent() { return scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0")).toInt(); }
};

} // namespace

class TestBackSyncDBService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A fresh terminal's first synchronisation fills point.db from the back office,
    // asks for the 61 tables from before the beginning, starts the core's
    // remaining services once and stores the back office's time.
    void firstSynchronisationFillsThePointDatabase()
    {
        Terminal terminal;
        LogCapture log;
        QSignalSpy first(&terminal.sync(), &ISyncDBService::firstSyncFinished);
        QSignalSpy syncing(&terminal.sync(), &ISyncDBService::tableSyncing);
        QSignalSpy timeout(&terminal.sync(), &BackSyncDBService::timeout);

        terminal.core().sync();
        // The exchange the start began, joined: its last steps may still run after the release.
        const QFuture<void> firstExchange = terminal.sync().terminalSync(true);
        QCOMPARE(first.size(), 0); // an empty database waits for the exchange
        QVERIFY(waitUntil([&] { return first.size() == 1; }));

        QCOMPARE(count(QStringLiteral("user_general")), 2);
        QCOMPARE(count(QStringLiteral("hall")), 1);
        QCOMPARE(count(QStringLiteral("table")), 2);
        QCOMPARE(count(QStringLiteral("menu")), 3);
        QCOMPARE(count(QStringLiteral("order")), 2);
        QCOMPARE(count(QStringLiteral("receipt")), 2);
        QCOMPARE(count(QStringLiteral("receipt_item")), 4);
        QCOMPARE(count(QStringLiteral("shift")), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT comment FROM `order` WHERE uuid = ?"), {Order5002}).toString(),
                 QStringLiteral("С собой"));

        const QList<HttpRequest> requests = terminal.emulator().requests(SyncDb);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().body, QByteArray("[]"));
        const QStringList asked = requests.first().query.allQueryItemValues(QStringLiteral("return_only[]"));
        QCOMPARE(asked, BackSyncDBService::downloadTables());
        QCOMPARE(asked.size(), 61);
        QCOMPARE(requests.first().query.queryItemValue(QStringLiteral("updated_after")), QStringLiteral("-30"));
        QCOMPARE(requests.first().query.queryItems().last().first, QStringLiteral("updated_after"));

        QVERIFY(syncing.contains(QVariantList{QStringLiteral("order")}));
        QCOMPARE(timeout.first().first().toInt(), 30000);
        QVERIFY(waitUntil([&] { return terminal.app.env().lastUpdate.get() > 0; }));
        QCOMPARE(scalar(QStringLiteral("SELECT value FROM config WHERE key = 'last_update'")).toLongLong(),
                 terminal.app.env().lastUpdate.get());
        QVERIFY(waitUntil([&] { return !log.matching(QStringLiteral("[APPCORE] op=run")).isEmpty(); }));
        // The shift arrived open: the environment takes it as the general shift.
        QVERIFY(waitUntil([&] { return !terminal.app.env().generalShift.get().uuidValue().isEmpty(); }));
        // The seed's own configuration arrived and shortens the cycle.
        QVERIFY(waitUntil([&] { return terminal.app.env().syncConfig.get().http_sync_ms == 3000; }));

        // The next cycle asks from the stored time less one pause and releases nothing again.
        // A cycle asked for while the first exchange still ends would join it.
        QVERIFY(waitUntil([&] { return firstExchange.isFinished(); }));
        const qlonglong stored = terminal.app.env().lastUpdate.get();
        terminal.sync().forceSyncAndWait();
        QCOMPARE(terminal.emulator().requests(SyncDb).size(), 2);
        QCOMPARE(terminal.emulator().requests(SyncDb).last().query.queryItemValue(QStringLiteral("updated_after")),
                 QString::number(stored - 3));
        QTest::qWait(50); // a negative check: no second release, no second start
        QCOMPARE(first.size(), 1);
        QCOMPARE(log.matching(QStringLiteral("[APPCORE] op=run")).size(), 1);
        terminal.sync().stop();
    }

    // An order packed on the terminal reaches the emulator's record within one
    // cycle, and the journal row is marked sent only then.
    void statusChangeReachesTheBackOfficeWithinOneCycle()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(500)}});
        QTemporaryDir dir;
        QVERIFY(terminal.emulator().setRecordFile(dir.filePath(QStringLiteral("record.jsonl"))));
        terminal.core().sync();
        QVERIFY(waitUntil([&] { return count(QStringLiteral("order")) == 2; }));

        QVERIFY(failureText(terminal.core().dispatch(QStringLiteral("order_status"),
                                                     {{QStringLiteral("uuid"), Order5001},
                                                      {QStringLiteral("statusName"), QStringLiteral("packaged")}}))
                    .isEmpty());
        QCOMPARE(terminal.unsent(), 1);
        QVERIFY(waitUntil([&] {
            return emulatorRow(terminal.emulator(), QStringLiteral("order"), Order5001).value("status")
                   == QStringLiteral("packaged");
        }, 5000));
        QVERIFY(waitUntil([&] { return terminal.unsent() == 0; }));
        // Two more whole cycles (the one that sent it may still be ending), and nothing is sent twice.
        QSignalSpy cycles(&terminal.sync(), &ISyncDBService::syncFinished);
        QVERIFY(waitUntil([&] { return cycles.size() >= 3; }));
        QCOMPARE(receivedStatuses(terminal.emulator(), Order5001), QStringList{QStringLiteral("packaged")});

        QFile record(dir.filePath(QStringLiteral("record.jsonl")));
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = record.readAll().split('\n');
        QCOMPARE(lines.count(QByteArray()), 1);
        QCOMPARE(lines.size(), 2);
        const QJsonObject line = QJsonDocument::fromJson(lines.first()).object();
        QCOMPARE(line.value("table").toString(), QStringLiteral("order"));
        QCOMPARE(line.value("fields").toObject().value("updated_by").toInt(), 0);
        terminal.sync().stop();
    }

    // With the back office out of reach the terminal keeps every change; when it
    // returns each is sent once and in journal order, in batches that shrank on
    // the failures and the rows of every batch marked only after it was accepted.
    void offlineChangesAreSentOnceInOrderWhenTheBackOfficeReturns()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000, 100)}});
        LogCapture log;
        QList<Sync> rows;
        for (int i = 0; i < 30; ++i) {
            rows << journalRow(QStringLiteral("order"),
                               {{QStringLiteral("uuid"), i % 2 ? Order5001 : Order5002},
                                {QStringLiteral("status"), QStringLiteral("s%1").arg(i)},
                                {QStringLiteral("updated_at"), 1800000000 + i}});
        }
        awaitFuture(terminal.journal().insert(rows));
        terminal.emulator().addFault(SyncDb, BackOfficeEmulator::Fault::close());

        for (int attempt = 0; attempt < 3; ++attempt)
            terminal.sync().forceSyncAndWait();
        QCOMPARE(terminal.unsent(), 30);
        QCOMPARE(log.matching(QStringLiteral("[SYNC] op=batch status=shrink rows=")).size(), 3);
        QVERIFY(log.matching(QStringLiteral("[SYNC] op=batch status=shrink rows=")).last().message.endsWith("rows=3"));

        terminal.emulator().clearFaults();
        terminal.emulator().clearRequests();
        while (terminal.unsent() > 0)
            terminal.sync().forceSyncAndWait();
        const QList<HttpRequest> sent = terminal.emulator().requests(SyncDb);
        QCOMPARE(sent.size(), 10);
        QCOMPARE(QJsonDocument::fromJson(sent.first().body).array().size(), 3);

        QStringList statuses = receivedStatuses(terminal.emulator(), Order5002)
                               + receivedStatuses(terminal.emulator(), Order5001);
        QStringList expected;
        for (int i = 0; i < 30; i += 2)
            expected << QStringLiteral("s%1").arg(i);
        for (int i = 1; i < 30; i += 2)
            expected << QStringLiteral("s%1").arg(i);
        QCOMPARE(statuses, expected);
        QCOMPARE(emulatorRow(terminal.emulator(), QStringLiteral("order"), Order5001).value("status").toString(),
                 QStringLiteral("s29"));
        terminal.sync().stop();
    }

    // The release of the first synchronisation: offline, only once the
    // database holds a whole one (at once then, without a request); online
    // after the first exchange, or with local data before that exchange ends;
    // and again after a stop.
    void firstSynchronisationIsReleasedByItsThreePaths()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000)}});
        BackSyncDBService &sync = terminal.sync();
        QSignalSpy first(&sync, &ISyncDBService::firstSyncFinished);
        QSignalSpy finished(&sync, &ISyncDBService::syncFinished);

        terminal.app.env().isOnline.set(false); // the flag's change runs the service
        sync.forceSyncAndWait(); // offline: nothing at all
        QTest::qWait(50); // a negative check: no request, no release follows
        QVERIFY(terminal.emulator().requests(SyncDb).isEmpty());
        QCOMPARE(first.size(), 0); // an empty database is never released offline
        QCOMPARE(finished.size(), 0);
        QVERIFY(sync.waitingFirstSync());

        terminal.app.env().isOnline.set(true); // back online: the first exchange releases
        QVERIFY(waitUntil([&] { return first.size() == 1 && finished.size() == 1; }));
        QCOMPARE(terminal.emulator().requests(SyncDb).size(), 1);
        QVERIFY(waitUntil([&] { return terminal.app.env().lastUpdate.get() > 0; }));

        sync.stop();
        QVERIFY(sync.waitingFirstSync());
        terminal.app.env().isOnline.set(false); // a whole one is held now: released at once
        QCOMPARE(first.size(), 2);
        QCOMPARE(finished.size(), 2);
        QCOMPARE(terminal.emulator().requests(SyncDb).size(), 1);

        sync.stop();
        LogCapture log;
        // The answer would come long after: released, the first sync waited for none.
        terminal.emulator().addFault(SyncDb, BackOfficeEmulator::Fault::delay(60000));
        terminal.app.env().isOnline.set(true); // runs the service online, over local data
        QVERIFY(waitUntil([&] { return first.size() == 3; }));
        QCOMPARE(log.matching(QStringLiteral("[SYNC] op=firstSync status=released reason=local_data")).size(), 1);
        QVERIFY(log.matching(QStringLiteral("[SYNC] op=sent status=ok")).isEmpty());
        sync.stop(); // cancels the exchange still waiting for its answer
        QVERIFY(log.matching(QStringLiteral("[SYNC] op=sent status=ok")).isEmpty());
    }

    // A first synchronisation whose reply breaks off part-way has written the
    // staff and nothing after them; failures enough then take the terminal
    // offline. Nobody may sign in on that half: nothing is released, the
    // failures are shown, and the online check goes on trying. Once the back
    // office answers whole the point comes in and is released.
    void aFirstSynchronisationCutOffPartWayIsNeverReleased()
    {
        const QString config = QStringLiteral(R"({"max_api_error": 2})");
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000)}, {QStringLiteral("terminal"), config}});
        BackSyncDBService &sync = terminal.sync();
        QSignalSpy first(&sync, &ISyncDBService::firstSyncFinished);
        QSignalSpy finished(&sync, &ISyncDBService::syncFinished);
        QSignalSpy shown(&sync, &BackSyncDBService::syncError);
        LogCapture log;

        const QList<QJsonObject> staff = terminal.emulator().tenant().rows(QStringLiteral("user_general"));
        QVERIFY(!staff.isEmpty());
        QJsonArray staffRows;
        for (const QJsonObject &row : staff)
            staffRows.append(row);
        const QByteArray menuRow =
            QJsonDocument(terminal.emulator().tenant().rows(QStringLiteral("menu")).first()).toJson(QJsonDocument::Compact);
        const QByteArray cut = "{\"timestamp\": 1700000000, \"tables\": {\"user_general\": "
                               + QJsonDocument(staffRows).toJson(QJsonDocument::Compact) + ", \"menu\": ["
                               + menuRow.left(menuRow.size() / 2);
        terminal.emulator().addFault(SyncDb, BackOfficeEmulator::Fault::reply(200, cut, {{"Content-Type", "application/json"}}));
        sync.run();
        QVERIFY(waitUntil([&] { return shown.size() == 1; }));
        QVERIFY(waitUntil([&] { return count(QStringLiteral("user_general")) == int(staff.size()); }));
        QCOMPARE(count(QStringLiteral("menu")), 0);

        // The back office drops every exchange until the terminal is offline.
        terminal.emulator().addFault(SyncDb, BackOfficeEmulator::Fault::close());
        for (int cycle = 0; cycle < 10 && terminal.app.env().isOnline.get(); ++cycle)
            sync.forceSyncAndWait();
        QVERIFY(!terminal.app.env().isOnline.get());
        QCOMPARE(first.size(), 0);
        QCOMPARE(finished.size(), 0);
        QVERIFY(sync.waitingFirstSync());
        QVERIFY(waitUntil([&] {
            return !log.matching(QStringLiteral("[SYNC] op=firstSync status=held reason=offline_without_data")).isEmpty();
        }));
        QVERIFY(shown.size() >= 2); // each failure of a first synchronisation is shown
        QCOMPARE(terminal.app.env().lastUpdate.get(), qlonglong(0));

        // The back office mended: the online check brings the terminal back
        // (its token request, which this terminal's made-up id cannot pass,
        // stood in for by the flag), and the exchange that follows brings the
        // point in whole.
        terminal.emulator().clearFaults();
        terminal.app.env().isOnline.set(true);
        QVERIFY(waitUntil([&] { return first.size() == 1; }));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(count(QStringLiteral("menu")), 3);
        QVERIFY(terminal.app.env().lastUpdate.get() > 0);
        sync.stop();
    }

    // An empty database and a failing back office: nothing released, each
    // failure shown until the first success; after it network failures are shown
    // at every fifth, error answers of the back office every time.
    void failuresAreCountedAndShown()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000)}});
        BackSyncDBService &sync = terminal.sync();
        QSignalSpy first(&sync, &ISyncDBService::firstSyncFinished);
        QSignalSpy shown(&sync, &BackSyncDBService::syncError);
        QSignalSpy pushed(&sync, &IService::push);
        terminal.emulator().addFault(SyncDb, BackOfficeEmulator::Fault::close());
        sync.run();
        // The exchange the start began, joined: a cycle asked for before it ends would join it too.
        const QFuture<void> started = sync.terminalSync(true);
        QVERIFY(waitUntil([&] { return shown.size() == 1 && started.isFinished(); }));
        sync.forceSyncAndWait();
        sync.forceSyncAndWait();
        QCOMPARE(first.size(), 0);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(pushed.size(), 3);
        QCOMPARE(pushed.last().at(0).value<PushType>(), PushFailure);
        QVERIFY(pushed.last().at(1).toString().startsWith(QStringLiteral("Не удалось синхронизировать данные: ")));

        terminal.emulator().clearFaults();
        sync.forceSyncAndWait();
        QVERIFY(waitUntil([&] { return first.size() == 1; }));
        shown.clear();
        terminal.emulator().addFault(SyncDb, BackOfficeEmulator::Fault::close());
        for (int i = 0; i < 4; ++i)
            sync.forceSyncAndWait();
        QCOMPARE(shown.size(), 0);
        sync.forceSyncAndWait();
        QCOMPARE(shown.size(), 1);

        terminal.emulator().clearFaults();
        terminal.emulator().addFault(
            SyncDb, BackOfficeEmulator::Fault::reply(HttpResponse::apiError(422, 1201, QStringLiteral("Отказано"))));
        sync.forceSyncAndWait();
        QCOMPARE(shown.size(), 2);
        sync.stop();
    }

    // Whatever a pass throws ends the pass with its error, and the cycle goes on.
    void aPassThrowingAnythingKeepsTheCycleGoing()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(200)}});
        ThrowingApi api;
        terminal.office.signIn(api);
        BackSyncDBService sync(&api, &terminal.app.env());
        QSignalSpy shown(&sync, &BackSyncDBService::syncError);
        QSignalSpy first(&sync, &ISyncDBService::firstSyncFinished);
        sync.run();
        QVERIFY(waitUntil([&] { return shown.size() == 1; }));
        QCOMPARE(shown.first().first().toString(), AppException().text());
        QVERIFY(waitUntil([&] { return first.size() == 1; })); // the retry succeeded
        QVERIFY(api.calls >= 2);
        sync.stop();
    }

    // stop() cancels the running pass without turning the event loop: the
    // answer that arrives later writes nothing, tells nobody and re-arms nothing.
    void stopCancelsTheRunningPassWithoutWaitingForItsAnswer()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(100)}});
        BackSyncDBService &sync = terminal.sync();
        terminal.emulator().addFault(SyncDb, BackOfficeEmulator::Fault::held());
        QSignalSpy synced(&sync, &ISyncDBService::tableSynced);
        QSignalSpy finished(&sync, &ISyncDBService::syncFinished);
        QSignalSpy first(&sync, &ISyncDBService::firstSyncFinished);
        LogCapture log;
        sync.run();
        QVERIFY(waitUntil([&] { return terminal.emulator().requests(SyncDb).size() == 1; }));
        bool slotRan = false;
        QTimer::singleShot(0, &sync, [&slotRan] { slotRan = true; });
        sync.stop();
        QVERIFY(!slotRan); // no slot ran in the middle of the stop
        QVERIFY(sync.waitingFirstSync());
        terminal.emulator().clearRequests();
        // The held answer goes out; then a while for it to be read (and for
        // the timer, had it been left, to fire) shows that nothing follows.
        QCOMPARE(terminal.emulator().answerHeld(), 1);
        const QString answered = QStringLiteral("[EMULATOR] method=\"POST\" path=\"/terminal/v2/sync-db\" status=200");
        QVERIFY(waitUntil([&] { return !log.matching(answered).isEmpty(); }));
        QTest::qWait(300);
        QVERIFY(terminal.emulator().requests(SyncDb).isEmpty());
        QVERIFY(synced.isEmpty());
        QVERIFY(finished.isEmpty());
        QVERIFY(first.isEmpty());
        QCOMPARE(terminal.app.env().lastUpdate.get(), qlonglong(0));
        QCOMPARE(count(QStringLiteral("menu")), 0);

        // A new start is a new job: it does not join the cancelled one.
        sync.run();
        QVERIFY(waitUntil([&] { return first.size() == 1; }));
        QVERIFY(count(QStringLiteral("menu")) > 0);
        sync.stop();
    }

    // The clock check compares the back office's time with the moment the
    // request left: 301 seconds off warns, 300 does not, a slow answer never.
    void clockSkewIsMeasuredFromTheRequest_data()
    {
        QTest::addColumn<qint64>("atSend");
        QTest::addColumn<qint64>("later");
        QTest::addColumn<bool>("warns");
        const qint64 server = 1800000000;
        QTest::newRow("300 behind") << server - 300 << server - 300 << false;
        QTest::newRow("301 behind") << server - 301 << server - 301 << true;
        QTest::newRow("301 ahead") << server + 301 << server + 301 << true;
        QTest::newRow("slow answer") << server - 10 << server + 900 << false;
    }
    void clockSkewIsMeasuredFromTheRequest()
    {
        QFETCH(qint64, atSend);
        QFETCH(qint64, later);
        QFETCH(bool, warns);
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000)}});
        BackSyncDBService &sync = terminal.sync();
        int reads = 0;
        sync.setClock([&reads, atSend, later] { return reads++ == 0 ? atSend : later; });
        // The reply's time also sets the offset of the process's version clock: it goes with the test.
        const auto versionClock = qScopeGuard([] { VersionClock::setSource(nullptr); });
        terminal.emulator().addFault(
            SyncDb, BackOfficeEmulator::Fault::reply(200, R"({"timestamp": 1800000000, "tables": {}})"));
        QSignalSpy error(&sync, &IService::error);
        QSignalSpy finished(&sync, &ISyncDBService::syncFinished); // after the check
        sync.run();
        QVERIFY(waitUntil([&] { return !finished.isEmpty(); }));
        QVERIFY(waitUntil([&] { return terminal.app.env().lastUpdate.get() == 1800000000; }));
        QCOMPARE(error.size(), warns ? 1 : 0);
        if (warns)
            QCOMPARE(error.first().first().toString(), QStringLiteral("Неправильно установлено время!"));
        sync.stop();
    }

    // The rows a back office returns are written as they are: the order family
    // keeps a stored row not older than the incoming one, every value with its full precision and text
    // exactly; a table outside the 61 is ignored.
    void returnedRowsAreWrittenExactly()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000)}});
        const QString item = QStringLiteral("9f3e4d5c-0000-4000-8000-000000007001");
        const QJsonObject reply{
            {QStringLiteral("timestamp"), 0},
            {QStringLiteral("tables"),
             QJsonObject{
                 {QStringLiteral("receipt_item"),
                  QJsonArray{QJsonObject{{QStringLiteral("uuid"), item},
                                         {QStringLiteral("receipt_uuid"), QStringLiteral("r'1")},
                                         {QStringLiteral("quantity"), 1234.5678},
                                         {QStringLiteral("comment"), QStringLiteral("O'Brien %1 100%")},
                                         {QStringLiteral("in_work"), true},
                                         {QStringLiteral("updated_at"), 500}}}},
                 {QStringLiteral("receipt_item_status_at"), QJsonArray{QJsonObject{{"uuid", "x"}}}},
             }},
        };
        terminal.emulator().addFault(
            SyncDb, BackOfficeEmulator::Fault::reply(200, QJsonDocument(reply).toJson(QJsonDocument::Compact)));
        QSignalSpy synced(&terminal.sync(), &ISyncDBService::tableSynced);
        // A whole cycle, so that each fault below meets the exchange it is meant for.
        terminal.sync().forceSyncAndWait();
        QVERIFY(waitUntil([&] { return !synced.isEmpty(); }));
        QCOMPARE(synced.size(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT quantity FROM receipt_item WHERE uuid = ?"), {item}).toDouble(),
                 1234.5678);
        QCOMPARE(scalar(QStringLiteral("SELECT comment FROM receipt_item WHERE uuid = ?"), {item}).toString(),
                 QStringLiteral("O'Brien %1 100%"));
        QCOMPARE(scalar(QStringLiteral("SELECT in_work FROM receipt_item WHERE uuid = ?"), {item}).toInt(), 1);
        QCOMPARE(terminal.app.env().lastUpdate.get(), qlonglong(0)); // timestamp 0 leaves the time alone

        // An older row of the order family leaves the stored one, and so does
        // one of the same second that is the earlier version by the order of
        // versions (here by its comment).
        QJsonObject older = reply;
        QJsonObject tables = older.value("tables").toObject();
        QJsonArray rows = tables.value("receipt_item").toArray();
        QJsonObject row = rows.first().toObject();
        row.insert(QStringLiteral("comment"), QStringLiteral("older"));
        row.insert(QStringLiteral("updated_at"), 499);
        QJsonObject tie = row;
        tie.insert(QStringLiteral("comment"), QStringLiteral("A tie"));
        tie.insert(QStringLiteral("updated_at"), 500);
        for (const QJsonObject &next : {row, tie}) {
            tables.insert(QStringLiteral("receipt_item"), QJsonArray{next});
            older.insert(QStringLiteral("tables"), tables);
            terminal.emulator().addFault(
                SyncDb, BackOfficeEmulator::Fault::reply(200, QJsonDocument(older).toJson(QJsonDocument::Compact)));
            terminal.sync().forceSyncAndWait();
        }
        QCOMPARE(scalar(QStringLiteral("SELECT comment FROM receipt_item WHERE uuid = ?"), {item}).toString(),
                 QStringLiteral("O'Brien %1 100%"));
        terminal.sync().stop();
    }

    // A body refused for its size halves the batch as a time-out does, down to one row.
    void tooLargeBatchesShrinkLikeTimeOuts_data()
    {
        QTest::addColumn<bool>("tooLarge");
        QTest::addRow("413") << true;
        QTest::addRow("connection closed") << false;
    }
    void tooLargeBatchesShrinkLikeTimeOuts()
    {
        QFETCH(bool, tooLarge);
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000, 100)}});
        LogCapture log;
        QList<Sync> rows;
        for (int i = 0; i < 100; ++i)
            rows << journalRow(QStringLiteral("receipt_item_status_at"), {{QStringLiteral("uuid"), QStringLiteral("s%1").arg(i)}});
        awaitFuture(terminal.journal().insert(rows));
        if (tooLarge)
            terminal.emulator().setSyncDbCap(1, 0);
        else
            terminal.emulator().addFault(SyncDb, BackOfficeEmulator::Fault::close());
        for (int cycle = 0; cycle < 6; ++cycle)
            terminal.sync().forceSyncAndWait();
        QStringList sizes;
        for (const LogCapture::Record &line : log.matching(QStringLiteral("[SYNC] op=batch status=shrink rows=")))
            sizes << line.message.section(QLatin1Char('='), -1);
        QCOMPARE(sizes, (QStringList{"50", "25", "12", "6", "3", "1"}));
        QCOMPARE(terminal.unsent(), 100);
        terminal.sync().stop();
    }

    // Behind a gateway that takes at most 40 rows a request, a backlog of 250
    // rows drains: every row arrives exactly once, in journal order.
    void theJournalDrainsBehindABodyCap()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000, 100)}});
        terminal.sync().forceSyncAndWait();
        QSignalSpy pushes(&terminal.sync(), &IService::push);
        QList<Sync> rows;
        QStringList expected;
        for (int i = 0; i < 250; ++i) {
            expected << QStringLiteral("row-%1").arg(i, 3, 10, QLatin1Char('0'));
            rows << journalRow(QStringLiteral("receipt_item_status_at"), {{QStringLiteral("uuid"), expected.last()}});
        }
        awaitFuture(terminal.journal().insert(rows));
        terminal.emulator().setSyncDbCap(40, 0);
        int cycles = 0;
        while (terminal.unsent() > 0 && cycles < 40) {
            terminal.sync().forceSyncAndWait();
            ++cycles;
        }
        QCOMPARE(terminal.unsent(), 0);
        QCOMPARE(acceptedRows(terminal.emulator(), 40), expected);
        QCOMPARE(terminal.emulator().tenant().rows(QStringLiteral("receipt_item_status_at")).size(), 250);
        qInfo("250 rows behind a 40-row cap: %d cycles, %d requests, %d notices", cycles,
              int(terminal.emulator().requests(SyncDb).size()), int(pushes.size()));
        QVERIFY(cycles <= 12);
        QCOMPARE(pushes.size(), 0); // two failures in a row after a success: only logged
        terminal.sync().stop();
    }

    // A row that alone is more than the back office takes is held: told to the
    // staff once with its table, counted as unsent, behind the rows of other
    // records, which still go; it is not sent again until a retry, and with
    // the cap raised a restart delivers it.
    void aSingleRowTooLargeIsHeldUntilTheBackOfficeTakesIt()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000, 100)}});
        terminal.sync().forceSyncAndWait();
        LogCapture log;
        QSignalSpy pushes(&terminal.sync(), &IService::push);
        QList<Sync> rows;
        for (const char *uuid : {"small-1", "small-2"})
            rows << journalRow(QStringLiteral("receipt_item_status_at"), {{QStringLiteral("uuid"), QLatin1String(uuid)}});
        const Sync big = journalRow(QStringLiteral("client"), {{QStringLiteral("uuid"), QStringLiteral("big")},
                                                               {QStringLiteral("comment"), QString(30000, QLatin1Char('x'))}});
        rows << big;
        for (const char *uuid : {"small-3", "small-4"})
            rows << journalRow(QStringLiteral("receipt_item_status_at"), {{QStringLiteral("uuid"), QLatin1String(uuid)}});
        awaitFuture(terminal.journal().insert(rows));
        QCOMPARE(terminal.journal().rowCount(), 5);
        terminal.emulator().setSyncDbCap(0, 20000);
        for (int cycle = 0; cycle < 8 && terminal.unsent() > 0; ++cycle) {
            terminal.sync().forceSyncAndWait();
            // Whatever the back office has not taken is shown.
            QCOMPARE(terminal.journal().rowCount(), 5 - int(terminal.emulator().tenant().rows(
                                                                QStringLiteral("receipt_item_status_at")).size()));
        }
        QCOMPARE(terminal.unsent(), 0);
        QStringList stored;
        for (const QJsonObject &row : terminal.emulator().tenant().rows(QStringLiteral("receipt_item_status_at")))
            stored << row.value(QLatin1String("uuid")).toString();
        QCOMPARE(stored, (QStringList{"small-1", "small-2", "small-3", "small-4"}));
        QVERIFY(emulatorRow(terminal.emulator(), QStringLiteral("client"), QStringLiteral("big")).isEmpty());
        QCOMPARE(scalar(QStringLiteral("SELECT is_sync FROM sync WHERE uuid = ?"), {big.uuid}).toInt(), 3);
        QVERIFY(waitUntil([&] { return pushes.size() == 1; }));
        QVERIFY2(pushes.first().at(1).toString().contains(QStringLiteral("«client»")),
                 qPrintable(pushes.first().at(1).toString()));
        QCOMPARE(log.matching(QStringLiteral("reason=too-large table=\"client\"")).size(), 1);
        QCOMPARE(terminal.journal().rowCount(), 1);
        // Later cycles neither send it nor tell it again; a retry at a start
        // sends it, is refused again and tells nothing.
        terminal.emulator().clearRequests();
        terminal.sync().forceSyncAndWait();
        QCOMPARE(acceptedRows(terminal.emulator(), 100), QStringList());
        terminal.sync().stop();
        terminal.emulator().clearRequests();
        terminal.sync().run();
        QVERIFY(waitUntil([&] { return !terminal.emulator().requests(SyncDb).isEmpty(); }));
        terminal.sync().forceSyncAndWait();
        // The ordinary rows first (none here), then the held one.
        const QList<HttpRequest> retried = terminal.emulator().requests(SyncDb);
        QVERIFY(std::any_of(retried.cbegin(), retried.cend(),
                            [](const HttpRequest &request) { return request.body.size() > 20000; }));
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(terminal.journal().rowCount(), 1);
        // The cap raised, the next start delivers it.
        terminal.emulator().setSyncDbCap(0, 0);
        terminal.sync().stop();
        terminal.sync().run();
        QVERIFY(waitUntil([&] {
            return !emulatorRow(terminal.emulator(), QStringLiteral("client"), QStringLiteral("big")).isEmpty();
        }));
        QVERIFY(waitUntil([&] { return terminal.journal().rowCount() == 0; }));
        QCOMPARE(scalar(QStringLiteral("SELECT is_sync FROM sync WHERE uuid = ?"), {big.uuid}).toInt(), 1);
        QCOMPARE(pushes.size(), 1);
        terminal.sync().stop();
    }

    // A row too large for the back office first in a backlog of 250: the
    // batch halves down to that row alone, which is held; the refusal was the
    // row's, so the 250 rows behind it go at the full batch size from the
    // next cycle on and drain within 5 cycles, every one once and in order.
    void aHeldRowCostsTheBatchNothing()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000, 100)}});
        terminal.sync().forceSyncAndWait();
        QList<Sync> rows{journalRow(QStringLiteral("client"), {{QStringLiteral("uuid"), QStringLiteral("big")},
                                                              {QStringLiteral("comment"), QString(30000, QLatin1Char('x'))}})};
        QStringList expected;
        for (int i = 0; i < 250; ++i) {
            expected << QStringLiteral("row-%1").arg(i, 3, 10, QLatin1Char('0'));
            rows << journalRow(QStringLiteral("receipt_item_status_at"), {{QStringLiteral("uuid"), expected.last()}});
        }
        awaitFuture(terminal.journal().insert(rows));
        terminal.emulator().setSyncDbCap(0, 20000);
        // The ladder: 100, 50, 25, 12, 6 and 3 rows refused, then the row alone, held.
        int ladder = 0;
        while (scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 3")).toInt() == 0 && ladder < 12) {
            terminal.sync().forceSyncAndWait();
            ++ladder;
        }
        QCOMPARE(scalar(QStringLiteral("SELECT is_sync FROM sync WHERE uuid = ?"), {rows.first().uuid}).toInt(), 3);
        QCOMPARE(terminal.unsent(), 250);
        terminal.emulator().clearRequests();
        int cycles = 0;
        while (terminal.unsent() > 0 && cycles < 40) {
            terminal.sync().forceSyncAndWait();
            ++cycles;
        }
        QStringList sizes;
        for (const HttpRequest &request : terminal.emulator().requests(SyncDb))
            sizes << QString::number(QJsonDocument::fromJson(request.body).array().size());
        qInfo("250 rows behind a held row: %d cycles of refusals, then %d cycles to drain (requests of %s rows)", ladder,
              cycles, qPrintable(sizes.join(QLatin1Char(','))));
        QCOMPARE(terminal.unsent(), 0);
        QVERIFY2(cycles <= 5, qPrintable(QString::number(cycles)));
        QCOMPARE(acceptedRows(terminal.emulator(), 100), expected);
        QCOMPARE(terminal.journal().rowCount(), 1); // the held row, still waiting
        terminal.sync().stop();
    }

    // A gateway refusing every request with 413: one change on a quiet
    // terminal, or six status changes of two orders over ten cycles. Once the
    // gateway is mended, the next retry (the retry interval later) delivers
    // every change, in order per record, and the unsent number shown counts
    // every change not yet taken at every step.
    void changesRefusedByAGatewayArriveOnceItIsMended_data()
    {
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("refusedCycles");
        QTest::addRow("one 413 on a one-row exchange") << 1 << 1;
        QTest::addRow("413 to everything for 10 cycles") << 6 << 10;
    }
    void changesRefusedByAGatewayArriveOnceItIsMended()
    {
        QFETCH(int, changes);
        QFETCH(int, refusedCycles);
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000, 100)}});
        terminal.pinRetryClock();
        terminal.sync().forceSyncAndWait();
        QVERIFY(waitUntil([&] { return count(QStringLiteral("order")) == 2; }));
        QSignalSpy pushes(&terminal.sync(), &IService::push);
        const QStringList statuses{"packaged", "given", "created"};
        QHash<QString, QStringList> expected;
        QList<Sync> rows;
        for (int i = 0; i < changes; ++i) {
            const QString order = i % 2 == 0 ? Order5001 : Order5002;
            const QString status = statuses.at((i / 2) % statuses.size());
            expected[order] << status;
            rows << journalRow(QStringLiteral("order"), {{QStringLiteral("uuid"), order}, {QStringLiteral("status"), status}});
        }
        awaitFuture(terminal.journal().insert(rows));
        BackOfficeEmulator::Fault gateway = BackOfficeEmulator::Fault::reply(413, "<html>Request Entity Too Large</html>");
        gateway.times = -1;
        terminal.emulator().addFault(SyncDb, gateway);
        terminal.emulator().clearRequests();
        for (int cycle = 0; cycle < refusedCycles; ++cycle) {
            terminal.sync().forceSyncAndWait();
            QCOMPARE(terminal.journal().rowCount(), changes);
        }
        const auto heldRows = [] { return scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 3")).toInt(); };
        QVERIFY(waitUntil([&] { return heldRows() >= 1; }));
        const int held = heldRows();
        terminal.emulator().clearFaults();
        terminal.emulator().clearRequests();
        // Failures enough take the terminal offline; the online check brings it back.
        terminal.app.env().isOnline.set(true);
        // Without a retry, the rows of records holding a held row wait behind it.
        terminal.sync().forceSyncAndWait();
        int cycles = 1;
        terminal.now += BackSyncDBService::FirstHeldRetrySeconds + 1;
        while (terminal.journal().rowCount() > 0 && cycles < 10) {
            terminal.sync().forceSyncAndWait();
            ++cycles;
        }
        QVERIFY(waitUntil([&] { return terminal.journal().rowCount() == 0; }));
        QCOMPARE(terminal.unsent(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 3")).toInt(), 0);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(receivedStatuses(terminal.emulator(), it.key()), it.value());
        qInfo("%d change(s), %d refused cycle(s): %d held, drained in %d cycle(s) after the gateway was mended, "
              "%d notice(s)",
              changes, refusedCycles, held, cycles, int(pushes.size()));
        terminal.sync().stop();
    }

    // Rows too large for the back office, held one after the other (a row
    // as large as one refused alone goes alone, so a hold costs one refusal,
    // not a ladder of them; and the refusals never take the terminal offline).
    // An ordinary change made behind them goes in the next exchange, the
    // retry of the held rows being due, and across online flips the retry
    // goes on where it stopped. With the cap lifted every held row arrives
    // once, and the later change of a held record after it.
    void anOrdinaryChangeGoesFirstBehindHeldRows_data()
    {
        QTest::addColumn<int>("held");
        for (int held : {1, 3, 20, 200})
            QTest::addRow("%d held", held) << held;
    }
    void anOrdinaryChangeGoesFirstBehindHeldRows()
    {
        QFETCH(int, held);
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000, 100)}});
        terminal.pinRetryClock();
        terminal.sync().forceSyncAndWait();
        QVERIFY(waitUntil([&] { return count(QStringLiteral("order")) == 2; }));
        QStringList bigs;
        QList<Sync> rows;
        for (int i = 0; i < held; ++i) {
            bigs << QStringLiteral("big-%1").arg(i, 3, 10, QLatin1Char('0'));
            rows << journalRow(QStringLiteral("receipt_item_status_at"),
                               {{QStringLiteral("uuid"), bigs.last()}, {QStringLiteral("comment"), QString(30000, QLatin1Char('x'))}});
        }
        // A later change of the first record, to arrive after it: a later version of it.
        rows << journalRow(QStringLiteral("receipt_item_status_at"), {{QStringLiteral("uuid"), bigs.first()},
                                                                      {QStringLiteral("comment"), QStringLiteral("short")},
                                                                      {QStringLiteral("updated_at"), 1}});
        awaitFuture(terminal.journal().insert(rows));
        terminal.emulator().setSyncDbCap(0, 20000);
        terminal.emulator().clearRequests();
        const auto heldRows = [] { return scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 3")).toInt(); };
        int cycles = 0;
        while (heldRows() < held && cycles < held + 40) {
            terminal.sync().forceSyncAndWait();
            ++cycles;
            QVERIFY(terminal.app.env().isOnline.get());
        }
        QCOMPARE(heldRows(), held);
        const int holding = int(terminal.emulator().requests(SyncDb).size());
        QVERIFY2(holding <= held + 10, qPrintable(QString::number(holding)));
        QCOMPARE(terminal.journal().rowCount(), held + 1); // counted, and shown
        QVERIFY(terminal.app.env().isOnline.get());

        // The retry falls due; an ordinary change is made behind the held rows.
        terminal.now += BackSyncDBService::FirstHeldRetrySeconds + 1;
        terminal.emulator().clearRequests();
        awaitFuture(terminal.journal().insert(
            {journalRow(QStringLiteral("order"), {{QStringLiteral("uuid"), Order5001}, {QStringLiteral("status"), QStringLiteral("packaged")}})}));
        int exchanges = 0;
        while (receivedStatuses(terminal.emulator(), Order5001).isEmpty() && exchanges < 10) {
            terminal.sync().forceSyncAndWait();
            ++exchanges;
        }
        const QList<HttpRequest> first = terminal.emulator().requests(SyncDb);
        qInfo("behind %d held row(s): the ordinary change arrived in exchange %d (request 1 of %d in it); %d "
              "request(s) held them all",
              held, exchanges, int(first.size()), holding);
        QVERIFY(exchanges <= 2);
        QCOMPARE(receivedStatuses(terminal.emulator(), Order5001), QStringList{QStringLiteral("packaged")});
        QVERIFY(first.first().body.contains(Order5001.toUtf8()));

        // Online flips: the round goes on where it stopped, each held record tried once in it.
        for (int flip = 0; flip < 3; ++flip) {
            terminal.app.env().isOnline.set(false);
            terminal.app.env().isOnline.set(true);
            terminal.sync().forceSyncAndWait();
        }
        QHash<QString, int> tries;
        for (const HttpRequest &request : terminal.emulator().requests(SyncDb)) {
            for (const QString &big : std::as_const(bigs))
                tries[big] += request.body.contains(big.toUtf8());
        }
        for (auto it = tries.cbegin(); it != tries.cend(); ++it)
            QVERIFY2(it.value() <= 1, qPrintable(it.key()));
        QVERIFY(terminal.app.env().isOnline.get());

        // The cap lifted: the held rows arrive, once each, the later change after its own.
        terminal.emulator().setSyncDbCap(0, 0);
        terminal.emulator().clearRequests();
        int drain = 0;
        while (terminal.journal().rowCount() > 0 && drain < 40) {
            terminal.now += BackSyncDBService::MaxHeldRetrySeconds + 1;
            terminal.sync().forceSyncAndWait();
            ++drain;
            awaitFuture(terminal.journal().update());
        }
        QCOMPARE(terminal.journal().rowCount(), 0);
        QCOMPARE(heldRows(), 0);
        QStringList arrived;
        QStringList firstRecord;
        for (const HttpRequest &request : terminal.emulator().requests(SyncDb)) {
            for (const QJsonValue &row : QJsonDocument::fromJson(request.body).array()) {
                const QJsonObject fields = row.toObject().value(QLatin1String("fields")).toObject();
                arrived << fields.value(QLatin1String("uuid")).toString();
                if (arrived.last() == bigs.first())
                    firstRecord << fields.value(QLatin1String("comment")).toString().left(5);
            }
        }
        for (const QString &big : std::as_const(bigs))
            QCOMPARE(arrived.count(big), big == bigs.first() ? 2 : 1);
        QCOMPARE(firstRecord, (QStringList{QStringLiteral("xxxxx"), QStringLiteral("short")}));
        QCOMPARE(emulatorRow(terminal.emulator(), QStringLiteral("receipt_item_status_at"), bigs.first()).value("comment").toString(),
                 QStringLiteral("short"));
        qInfo("cap lifted: %d held row(s) drained in %d cycle(s)", held, drain);
        terminal.sync().stop();
    }

    // Every answer to a queued call is done, refused for good or "try
    // again"; none holds up the calls of other records. The head call (a
    // PATCH of one order, with a second PATCH of the same order behind it)
    // gets one status with a body of three kinds: after two cycles the
    // calls of other records have arrived and the head's record waits (held
    // when refused for good, else waiting its back-off); once the back office
    // mends, each call arrives once, the record's two in order.
    void noRestStatusHoldsUpOtherRecords_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("refused");
        const QList<int> tryAgain{408, 413, 429, 500, 502, 503};
        const QList<int> refusals{400, 404, 409, 410};
        for (int status : tryAgain + refusals + QList<int>{422}) {
            for (const char *body : {"code", "json", "html"}) {
                const bool refused = refusals.contains(status) || (status == 422 && QLatin1String(body) == "code")
                                     || (!tryAgain.contains(status) && QLatin1String(body) == "code");
                QTest::addRow("%d %s", status, body) << status << QString::fromLatin1(body) << refused;
            }
        }
        QTest::addRow("no answer") << 0 << QString() << false;
    }
    void noRestStatusHoldsUpOtherRecords()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, refused);
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000)}});
        terminal.pinRetryClock();
        terminal.sync().forceSyncAndWait();
        const QString head = QStringLiteral("7d1c2b3a-0000-4000-8000-00000000a001");
        terminal.emulator().tenant().createResource(QStringLiteral("orders"), {{"uuid", head}, {"number", "O-0"}});
        awaitFuture(terminal.journal().insertHttpSyncs(
            {journalRow(QStringLiteral("orders"), {{"type_operation", "patch"}, {"uuid", head}, {"comment", "first"}}, head),
             journalRow(QStringLiteral("orders"), {{"type_operation", "patch"}, {"uuid", head}, {"comment", "second"}}, head),
             journalRow(QStringLiteral("orders"), {{"type_operation", "post"}, {"uuid", "o-new"}, {"number", "O-5"}},
                        QStringLiteral("o-new")),
             journalRow(QStringLiteral("warehouse_invoice"), {{"type_operation", "post"}, {"number", "I-5"}},
                        QStringLiteral("i5"))}));
        const QString item = QStringLiteral("/v1/orders/%1").arg(head);
        BackOfficeEmulator::Fault fault = BackOfficeEmulator::Fault::close();
        if (status != 0) {
            if (body == QLatin1String("code"))
                fault = BackOfficeEmulator::Fault::reply(HttpResponse::apiError(status, 1404, QStringLiteral("Нельзя")));
            else if (body == QLatin1String("json"))
                fault = BackOfficeEmulator::Fault::reply(status, R"({"message": "no"})");
            else
                fault = BackOfficeEmulator::Fault::reply(status, "<html><body>Gateway</body></html>",
                                                         {{"Content-Type", "text/html"}});
        }
        fault.times = -1;
        terminal.emulator().addFault(item, fault);
        for (int cycle = 0; cycle < 2; ++cycle)
            terminal.sync().forceSyncAndWait();
        const QList<QJsonObject> orders = terminal.emulator().tenant().resource(QStringLiteral("orders"));
        QCOMPARE(orders.size(), 2);
        QCOMPARE(terminal.emulator().tenant().resource(QStringLiteral("warehouse/invoices")).size(), 1);
        // The head's record waits: neither of its calls has reached the order.
        QCOMPARE(orders.first().value("comment").toString(), QString());
        for (const HttpRequest &request : terminal.emulator().requests(item))
            QVERIFY(!request.body.contains("second"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM http_sync WHERE entity_uuid = ? AND is_sync = 3"), {head}).toInt(),
                 refused ? 1 : 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM http_sync WHERE entity_uuid = ? AND is_sync IN (0, 3)"), {head})
                     .toInt(),
                 2);
        QVERIFY(terminal.app.env().isOnline.get());

        // Mended: the record's calls go, once each, in order; the others are not sent again.
        terminal.emulator().clearFaults();
        terminal.emulator().clearRequests();
        for (int cycle = 0; cycle < 4 && terminal.journal().rowCount() > 0; ++cycle) {
            terminal.now += BackSyncDBService::MaxHeldRetrySeconds + 1;
            terminal.sync().forceSyncAndWait();
            awaitFuture(terminal.journal().update());
        }
        QCOMPARE(terminal.journal().rowCount(), 0);
        const QList<HttpRequest> calls = terminal.emulator().requests(item);
        QCOMPARE(calls.size(), 2);
        QVERIFY(calls.at(0).body.contains("first"));
        QVERIFY(calls.at(1).body.contains("second"));
        QCOMPARE(terminal.emulator().requests(QStringLiteral("/v1/orders")).size(), 0);
        QCOMPARE(terminal.emulator().requests(QStringLiteral("/v1/warehouse/invoices")).size(), 0);
        QCOMPARE(terminal.emulator().tenant().resource(QStringLiteral("orders")).first().value("comment").toString(),
                 QStringLiteral("second"));
        terminal.sync().stop();
    }

    // A path that drops every connection holds up only its own records:
    // 3, 10 and 30 orders on it ahead of an invoice on another path. The
    // invoice is stored within two passes, the terminal stays online (no
    // call about one record counts toward going offline; the link answered
    // its check), and every order waits, unsent, for its path to mend.
    void aSilentPathHoldsUpOnlyItsRecords_data()
    {
        QTest::addColumn<int>("silent");
        for (int silent : {3, 10, 30})
            QTest::addRow("%d records", silent) << silent;
    }
    void aSilentPathHoldsUpOnlyItsRecords()
    {
        QFETCH(int, silent);
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000)}});
        terminal.pinRetryClock();
        terminal.sync().forceSyncAndWait();
        QList<Sync> calls;
        for (int i = 0; i < silent; ++i) {
            const QString order = QStringLiteral("o-silent-%1").arg(i);
            calls << journalRow(QStringLiteral("orders"), {{"type_operation", "post"}, {"uuid", order}}, order);
        }
        calls << journalRow(QStringLiteral("warehouse_invoice"), {{"type_operation", "post"}, {"number", "I-8"}},
                            QStringLiteral("i8"));
        awaitFuture(terminal.journal().insertHttpSyncs(calls));
        terminal.emulator().addCollectionFault(QStringLiteral("/v1/orders"), BackOfficeEmulator::Fault::close());

        int passes = 0;
        const auto invoices = [&] { return terminal.emulator().tenant().resource(QStringLiteral("warehouse/invoices")); };
        while (invoices().isEmpty() && passes < 2 * silent) {
            ++passes;
            awaitFuture(terminal.sync().httpSync(true));
        }
        qInfo("%d records on a silent path: the other record stored after %d pass(es)", silent, passes);
        QVERIFY2(passes <= 2, qPrintable(QStringLiteral("%1 passes").arg(passes)));
        QCOMPARE(invoices().size(), 1);
        QVERIFY(terminal.app.env().isOnline.get());
        QCOMPARE(terminal.core().pointService()->apiErrorCount(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM http_sync WHERE name = 'orders' AND is_sync = 0")).toInt(),
                 silent);
        QVERIFY(terminal.emulator().tenant().resource(QStringLiteral("orders")).isEmpty());
        // Once mended and their back-off over, the orders arrive, each once.
        terminal.emulator().clearFaults();
        terminal.emulator().clearRequests();
        terminal.now += RecordBackOff::MaxSeconds;
        awaitFuture(terminal.sync().httpSync(true));
        QCOMPARE(terminal.emulator().tenant().resource(QStringLiteral("orders")).size(), silent);
        QCOMPARE(terminal.emulator().requests(QStringLiteral("/v1/orders")).size(), silent);
        terminal.sync().stop();
    }

    // With the link itself down (the cheapest request dropped as well), a
    // pass stops after two unanswered calls of different records and one
    // check of the link, and counts once toward going offline.
    void aDownLinkEndsThePassAndCountsOnce()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000)}});
        terminal.pinRetryClock();
        terminal.sync().forceSyncAndWait();
        QList<Sync> calls;
        for (int i = 0; i < 5; ++i) {
            const QString order = QStringLiteral("o-down-%1").arg(i);
            calls << journalRow(QStringLiteral("orders"), {{"type_operation", "post"}, {"uuid", order}}, order);
        }
        calls << journalRow(QStringLiteral("warehouse_invoice"), {{"type_operation", "post"}, {"number", "I-9"}},
                            QStringLiteral("i9"));
        awaitFuture(terminal.journal().insertHttpSyncs(calls));
        for (const char *path : {"/v1/orders", "/v1/warehouse/invoices", "/v1/ping"})
            terminal.emulator().addCollectionFault(QString::fromLatin1(path), BackOfficeEmulator::Fault::close());
        terminal.emulator().clearRequests();
        const int before = terminal.core().pointService()->apiErrorCount();
        awaitFuture(terminal.sync().httpSync(true));
        QSet<QByteArray> orders;
        for (const HttpRequest &request : terminal.emulator().requests(QStringLiteral("/v1/orders")))
            orders.insert(request.body);
        QCOMPARE(orders.size(), BackSyncDBService::UnansweredBeforeLinkCheck);
        QVERIFY(!terminal.emulator().requests(QStringLiteral("/v1/ping")).isEmpty());
        QVERIFY(terminal.emulator().requests(QStringLiteral("/v1/warehouse/invoices")).isEmpty());
        QCOMPARE(terminal.core().pointService()->apiErrorCount(), before + 1);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM http_sync WHERE is_sync = 0")).toInt(), 6);
        terminal.sync().stop();
    }

    // A waiting record with more calls than a batch takes: the pass reads
    // past them to the call of another record and ends.
    void aWaitingRecordWithManyCallsNeitherStallsNorSpins()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000, 2)}});
        terminal.pinRetryClock();
        terminal.sync().forceSyncAndWait();
        const QString busy = QStringLiteral("7d1c2b3a-0000-4000-8000-00000000b001");
        terminal.emulator().tenant().createResource(QStringLiteral("orders"), {{"uuid", busy}, {"number", "O-1"}});
        QList<Sync> calls;
        for (int i = 0; i < 5; ++i)
            calls << journalRow(QStringLiteral("orders"), {{"type_operation", "patch"}, {"uuid", busy}, {"comment", QString::number(i)}}, busy);
        calls << journalRow(QStringLiteral("warehouse_invoice"), {{"type_operation", "post"}, {"number", "I-7"}}, QStringLiteral("i7"));
        awaitFuture(terminal.journal().insertHttpSyncs(calls));
        BackOfficeEmulator::Fault busyReply = BackOfficeEmulator::Fault::reply(503, R"({"message": "busy"})");
        busyReply.times = -1;
        terminal.emulator().addFault(QStringLiteral("/v1/orders/%1").arg(busy), busyReply);
        terminal.sync().forceSyncAndWait();
        QFuture<void> second = terminal.sync().httpSync(true);
        QVERIFY(waitUntil([&] { return second.isFinished(); }, 5000));
        QCOMPARE(terminal.emulator().tenant().resource(QStringLiteral("warehouse/invoices")).size(), 1);
        QCOMPARE(terminal.emulator().requests(QStringLiteral("/v1/orders/%1").arg(busy)).size(), 1);
        terminal.emulator().clearFaults();
        for (int cycle = 0; cycle < 5 && terminal.journal().rowCount() > 0; ++cycle) {
            terminal.now += RecordBackOff::MaxSeconds;
            terminal.sync().forceSyncAndWait();
            awaitFuture(terminal.journal().update());
        }
        QCOMPARE(terminal.journal().rowCount(), 0);
        QCOMPARE(terminal.emulator().tenant().resource(QStringLiteral("orders")).first().value("comment").toString(),
                 QStringLiteral("4"));
        terminal.sync().stop();
    }

    // "packaged" and then "given" within one second, the first on its way
    // while the second is pressed: the reply's echo of "packaged" changes
    // nothing, and the terminal and the back office both end "given".
    void theEchoOfAnEarlierPressNeverUndoesALaterOne()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000)}});
        terminal.sync().forceSyncAndWait();
        QVERIFY(waitUntil([&] { return count(QStringLiteral("order")) == 2; }));
        QCOMPARE(localStatus(Order5001), QStringLiteral("created"));
        const auto press = [&](const char *status) {
            return failureText(terminal.core().dispatch(
                QStringLiteral("order_status"),
                {{QStringLiteral("uuid"), Order5001}, {QStringLiteral("statusName"), QLatin1String(status)}}));
        };
        int ties = 0;
        for (int round = 0; round < 3; ++round) {
            QVERIFY(press("created").isEmpty());
            terminal.sync().forceSyncAndWait();
            terminal.emulator().clearRequests();
            waitForAFreshSecond();
            const qint64 packagedSecond = QDateTime::currentSecsSinceEpoch();
            QVERIFY(press("packaged").isEmpty());
            const qint64 packagedAt = scalar(QStringLiteral("SELECT updated_at FROM `order` WHERE uuid = ?"), {Order5001}).toLongLong();
            terminal.emulator().addFault(SyncDb, BackOfficeEmulator::Fault::held());
            QFuture<void> first = terminal.sync().terminalSync(true);
            QVERIFY(waitUntil([&] { return terminal.emulator().requests(SyncDb).size() == 1; }));
            QVERIFY(press("given").isEmpty());
            ties += QDateTime::currentSecsSinceEpoch() == packagedSecond;
            // A later version than the one it replaced, in its second too.
            QVERIFY(scalar(QStringLiteral("SELECT updated_at FROM `order` WHERE uuid = ?"), {Order5001}).toLongLong() > packagedAt);
            QCOMPARE(terminal.emulator().answerHeld(), 1); // the echo of "packaged" comes now
            QVERIFY(waitUntil([&] { return first.isFinished(); }));
            QCOMPARE(receivedStatuses(terminal.emulator(), Order5001), QStringList{"packaged"});
            QCOMPARE(localStatus(Order5001), QStringLiteral("given"));
            terminal.sync().forceSyncAndWait();
            QCOMPARE(receivedStatuses(terminal.emulator(), Order5001), (QStringList{"packaged", "given"}));
            QCOMPARE(localStatus(Order5001), QStringLiteral("given"));
            QCOMPARE(emulatorRow(terminal.emulator(), QStringLiteral("order"), Order5001).value("status").toString(),
                     QStringLiteral("given"));
            // The next replies echo "given" again, as confirmed: nothing changes.
            terminal.sync().forceSyncAndWait();
            QCOMPARE(localStatus(Order5001), QStringLiteral("given"));
        }
        QVERIFY(ties >= 1); // the presses fell within one second at least once
        terminal.sync().stop();
    }

    // A cancellation from the back office arriving while "packaged" waits
    // unsent: the terminal takes it, the queued change is never sent (it stays
    // in the journal, superseded, with a log line), and both end "cancelled".
    void aNewerBackOfficeRowSupersedesAnUnsentChange()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000)}});
        LogCapture log;
        terminal.sync().forceSyncAndWait();
        QVERIFY(waitUntil([&] { return count(QStringLiteral("order")) == 2; }));
        terminal.emulator().clearRequests();
        terminal.emulator().addFault(SyncDb, BackOfficeEmulator::Fault::held());
        QFuture<void> first = terminal.sync().terminalSync(true);
        QVERIFY(waitUntil([&] { return terminal.emulator().requests(SyncDb).size() == 1; }));
        QVERIFY(failureText(terminal.core().dispatch(QStringLiteral("order_status"),
                                                     {{QStringLiteral("uuid"), Order5001},
                                                      {QStringLiteral("statusName"), QStringLiteral("packaged")}}))
                    .isEmpty());
        // Newer than the change as journalled (its stamp may be a second past the order's).
        const qint64 packagedAt =
            scalar(QStringLiteral("SELECT MAX(updated_at) FROM sync WHERE entity_uuid = ? AND is_sync = 0"), {Order5001})
                .toLongLong();
        QVERIFY(packagedAt > 0);
        QJsonObject cancelled = emulatorRow(terminal.emulator(), QStringLiteral("order"), Order5001);
        cancelled.insert(QStringLiteral("status"), QStringLiteral("cancelled"));
        cancelled.insert(QStringLiteral("updated_at"), packagedAt + 1);
        QVERIFY(terminal.emulator().tenant().upsertRow(QStringLiteral("order"), cancelled,
                                                       QDateTime::currentSecsSinceEpoch()));
        QCOMPARE(terminal.emulator().answerHeld(), 1); // its answer carries the cancellation
        QVERIFY(waitUntil([&] { return first.isFinished(); }));
        QCOMPARE(localStatus(Order5001), QStringLiteral("cancelled"));
        QCOMPARE(scalar(QStringLiteral("SELECT is_sync FROM sync WHERE entity_uuid = ? AND name = 'order'"), {Order5001})
                     .toInt(),
                 2);
        QCOMPARE(log.matching(QStringLiteral("status=superseded table=\"order\" uuid=\"%1\"").arg(Order5001)).size(), 1);
        terminal.sync().forceSyncAndWait();
        terminal.sync().forceSyncAndWait();
        QCOMPARE(receivedStatuses(terminal.emulator(), Order5001), QStringList());
        QCOMPARE(localStatus(Order5001), QStringLiteral("cancelled"));
        QCOMPARE(emulatorRow(terminal.emulator(), QStringLiteral("order"), Order5001).value("status").toString(),
                 QStringLiteral("cancelled"));
        QVERIFY(waitUntil([&] { return terminal.journal().rowCount() == 0; }));
        terminal.sync().stop();
    }

    // Queued REST calls go out one after the other, resources in key order, each
    // marked done right after its own call: a call to be made again later does
    // not send the earlier ones again, and the calls of other records go on;
    // a row nobody knows how to send is marked done with one log line.
    void queuedCallsAreReplayedOnceInOrder()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000)}});
        terminal.pinRetryClock();
        LogCapture log;
        const QList<Sync> calls{
            journalRow(QStringLiteral("warehouse_invoice"),
                       {{QStringLiteral("type_operation"), QStringLiteral("post")}, {QStringLiteral("number"), "I-1"}},
                       QStringLiteral("i1")),
            journalRow(QStringLiteral("orders"),
                       {{QStringLiteral("type_operation"), QStringLiteral("post")}, {QStringLiteral("number"), "O-1"}},
                       QStringLiteral("o1")),
            journalRow(QStringLiteral("supplier"), {{QStringLiteral("type_operation"), QStringLiteral("post")}},
                       QStringLiteral("s1")),
            journalRow(QStringLiteral("orders"),
                       {{QStringLiteral("type_operation"), QStringLiteral("post")}, {QStringLiteral("number"), "O-2"}},
                       QStringLiteral("o2")),
            journalRow(QStringLiteral("warehouse_writeoff"),
                       {{QStringLiteral("type_operation"), QStringLiteral("archive")}}, QStringLiteral("w0")),
        };
        awaitFuture(terminal.journal().insertHttpSyncs(calls));
        // The first order call goes through, the second is refused for now.
        terminal.emulator().addFault(QStringLiteral("/v1/orders"), BackOfficeEmulator::Fault::delay(0));
        terminal.emulator().addFault(QStringLiteral("/v1/orders"),
                                     BackOfficeEmulator::Fault::reply(503, R"({"message": "busy"})"));

        QSignalSpy finished(&terminal.sync(), &BackSyncDBService::httpSyncFinished);
        awaitFuture(terminal.sync().httpSync(true));
        QCOMPARE(finished.size(), 1);
        auto unsentCalls = [] {
            QStringList names;
            QSqlQuery query = AsyncSQLQuery::execSync(
                QStringLiteral("SELECT entity_uuid FROM http_sync WHERE is_sync = 0 ORDER BY id"), false);
            while (query.next())
                names << query.value(0).toString();
            return names;
        };
        // The 503 holds up only its own record: the others went on.
        QCOMPARE(unsentCalls(), QStringList{"o2"});

        // The refused call's record waits its back-off; then it goes.
        terminal.emulator().clearFaults();
        awaitFuture(terminal.sync().httpSync(true));
        QCOMPARE(unsentCalls(), QStringList{"o2"});
        terminal.now += RecordBackOff::FirstSeconds;
        awaitFuture(terminal.sync().httpSync(true));
        QCOMPARE(unsentCalls(), QStringList());
        QStringList posted;
        for (const HttpRequest &request : terminal.emulator().requests()) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            if (request.method == "POST" && body.contains(QStringLiteral("number")))
                posted << QJsonDocument::fromJson(request.body).object().value("number").toString();
        }
        QCOMPARE(posted, (QStringList{"O-1", "O-2", "I-1", "O-2"}));
        QCOMPARE(terminal.emulator().tenant().resource(QStringLiteral("orders")).size(), 2);
        QVERIFY(!QJsonDocument::fromJson(terminal.emulator().requests(QStringLiteral("/v1/orders")).last().body)
                     .object()
                     .contains(QStringLiteral("type_operation")));
        QCOMPARE(log.matching(QStringLiteral("[SYNC][HTTP] op=replay status=skipped")).size(), 2);

        // A patch and a delete address the resource by its integer id.
        const QJsonObject created =
            terminal.emulator().tenant().createResource(QStringLiteral("warehouse/writeoffs"), {{"number", "W-9"}});
        const qint64 id = created.value("id").toInteger();
        awaitFuture(terminal.journal().insertHttpSyncs(
            {journalRow(QStringLiteral("warehouse_writeoff"),
                        {{"type_operation", "patch"}, {"id", id}, {"comment", "Бой"}}, QStringLiteral("w1")),
             journalRow(QStringLiteral("warehouse_writeoff"), {{"type_operation", "delete"}, {"id", id}},
                        QStringLiteral("w2"))}));
        awaitFuture(terminal.sync().httpSync(true));
        QCOMPARE(unsentCalls(), QStringList());
        const QList<HttpRequest> items =
            terminal.emulator().requests(QStringLiteral("/v1/warehouse/writeoffs/%1").arg(id));
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).method, QByteArray("PATCH"));
        QCOMPARE(items.at(1).method, QByteArray("DELETE"));
    }

    // A call the back office refuses for good holds up only its own record:
    // a refused PATCH of an order it no longer has, ahead of another order's
    // POST and a warehouse invoice. Both others arrive in the first cycle; the
    // refused call is held (counted as unsent, one notice naming its
    // resource), not sent again in later cycles, and sent again at the next
    // start, where the back office now takes it.
    void aCallRefusedForGoodHoldsUpOnlyItsRecord_data()
    {
        QTest::addColumn<int>("status");
        for (int status : {400, 404, 409, 410, 422})
            QTest::addRow("%d", status) << status;
    }
    void aCallRefusedForGoodHoldsUpOnlyItsRecord()
    {
        QFETCH(int, status);
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000)}});
        terminal.sync().forceSyncAndWait();
        QSignalSpy pushes(&terminal.sync(), &IService::push);
        const QString gone = QStringLiteral("7d1c2b3a-0000-4000-8000-00000000dead");
        awaitFuture(terminal.journal().insertHttpSyncs(
            {journalRow(QStringLiteral("orders"),
                        {{"type_operation", "patch"}, {"uuid", gone}, {"comment", "Компенсация"}}, gone),
             journalRow(QStringLiteral("orders"), {{"type_operation", "post"}, {"uuid", "o-new"}, {"number", "O-3"}},
                        QStringLiteral("o-new")),
             journalRow(QStringLiteral("warehouse_invoice"), {{"type_operation", "post"}, {"number", "I-3"}},
                        QStringLiteral("i3"))}));
        awaitFuture(terminal.journal().update());
        QCOMPARE(terminal.journal().rowCount(), 3);
        const QString item = QStringLiteral("/v1/orders/%1").arg(gone);
        BackOfficeEmulator::Fault refusal =
            BackOfficeEmulator::Fault::reply(HttpResponse::apiError(status, 1404, QStringLiteral("Нет такого заказа")));
        refusal.times = -1;
        terminal.emulator().addFault(item, refusal);
        terminal.sync().forceSyncAndWait();
        QCOMPARE(terminal.emulator().tenant().resource(QStringLiteral("orders")).size(), 1);
        QCOMPARE(terminal.emulator().tenant().resource(QStringLiteral("warehouse/invoices")).size(), 1);
        QVERIFY(waitUntil([&] { return terminal.journal().rowCount() == 1; }));
        QCOMPARE(scalar(QStringLiteral("SELECT is_sync FROM http_sync WHERE entity_uuid = ?"), {gone}).toInt(), 3);
        QVERIFY(waitUntil([&] { return pushes.size() == 1; }));
        QVERIFY2(pushes.first().at(1).toString().contains(QStringLiteral("orders")),
                 qPrintable(pushes.first().at(1).toString()));
        // Later cycles leave it; so does a recount.
        for (int cycle = 0; cycle < 3; ++cycle)
            terminal.sync().forceSyncAndWait();
        QCOMPARE(terminal.emulator().requests(item).size(), 1);
        awaitFuture(terminal.journal().update());
        QCOMPARE(terminal.journal().rowCount(), 1);
        QCOMPARE(pushes.size(), 1);
        // The back office has the order again: the next start delivers the call.
        terminal.emulator().clearFaults();
        terminal.emulator().tenant().createResource(QStringLiteral("orders"), {{"uuid", gone}, {"number", "O-0"}});
        terminal.sync().stop();
        terminal.sync().run();
        QVERIFY(waitUntil([&] { return terminal.journal().rowCount() == 0; }));
        QCOMPARE(terminal.emulator().requests(item).size(), 2);
        QCOMPARE(scalar(QStringLiteral("SELECT is_sync FROM http_sync WHERE entity_uuid = ?"), {gone}).toInt(), 1);
        QCOMPARE(pushes.size(), 1);
        terminal.sync().stop();
    }

    // A POST refused ahead of a PATCH of the same record: the PATCH waits
    // behind it, also through a retry that is refused again, and both go, in
    // order, once the back office takes the POST; a network failure still
    // ends the pass with the call left unsent.
    void laterCallsOfARefusedRecordWaitBehindIt()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000)}});
        terminal.sync().forceSyncAndWait();
        awaitFuture(terminal.journal().insertHttpSyncs(
            {journalRow(QStringLiteral("orders"), {{"type_operation", "post"}, {"uuid", "o-9"}, {"number", "O-9"}},
                        QStringLiteral("o-9")),
             journalRow(QStringLiteral("orders"), {{"type_operation", "patch"}, {"uuid", "o-9"}, {"number", "O-9a"}},
                        QStringLiteral("o-9"))}));
        BackOfficeEmulator::Fault refusal =
            BackOfficeEmulator::Fault::reply(HttpResponse::apiError(422, 1201, QStringLiteral("Отказано")));
        refusal.times = 2;
        terminal.emulator().addFault(QStringLiteral("/v1/orders"), refusal);
        terminal.sync().forceSyncAndWait();
        terminal.sync().forceSyncAndWait();
        QCOMPARE(terminal.emulator().requests(QStringLiteral("/v1/orders/o-9")).size(), 0);
        terminal.sync().stop();
        terminal.sync().run(); // the retry is refused again
        QVERIFY(waitUntil([&] { return terminal.emulator().requests(QStringLiteral("/v1/orders")).size() == 2; }));
        terminal.sync().forceSyncAndWait();
        QCOMPARE(terminal.emulator().requests(QStringLiteral("/v1/orders/o-9")).size(), 0);
        QCOMPARE(terminal.journal().rowCount(), 2);
        terminal.emulator().addFault(QStringLiteral("/v1/orders"), BackOfficeEmulator::Fault::close());
        terminal.sync().stop();
        terminal.sync().run(); // a network failure: nothing held, nothing done
        terminal.sync().forceSyncAndWait();
        QCOMPARE(terminal.journal().rowCount(), 2);
        terminal.emulator().clearFaults();
        terminal.sync().stop();
        terminal.sync().run();
        QVERIFY(waitUntil([&] { return terminal.journal().rowCount() == 0; }));
        const QList<QJsonObject> orders = terminal.emulator().tenant().resource(QStringLiteral("orders"));
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders.first().value("number").toString(), QStringLiteral("O-9a"));
        terminal.sync().stop();
    }

    // Rows nobody can send do not hold up the journal: with a batch of two and
    // two of them ahead of a real call, that call goes out in the first cycle.
    void unknownQueuedRowsDoNotStallTheReplay()
    {
        Terminal terminal({{QStringLiteral("sync-config"), syncConfig(60000, 2)}});
        LogCapture log;
        awaitFuture(terminal.journal().insertHttpSyncs(
            {journalRow(QStringLiteral("supplier"), {{QStringLiteral("type_operation"), QStringLiteral("post")}},
                        QStringLiteral("s1")),
             journalRow(QStringLiteral("orders"), {{QStringLiteral("type_operation"), QStringLiteral("archive")}},
                        QStringLiteral("o0")),
             journalRow(QStringLiteral("warehouse_invoice"),
                        {{QStringLiteral("type_operation"), QStringLiteral("post")}, {QStringLiteral("number"), "I-7"}},
                        QStringLiteral("i7"))}));
        terminal.sync().forceSyncAndWait();
        const QList<HttpRequest> invoices = terminal.emulator().requests(QStringLiteral("/v1/warehouse/invoices"));
        QCOMPARE(invoices.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(invoices.first().body).object().value("number").toString(),
                 QStringLiteral("I-7"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM http_sync WHERE is_sync = 0")).toInt(), 0);
        QCOMPARE(log.matching(QStringLiteral("[SYNC][HTTP] op=replay status=skipped")).size(), 2);
        terminal.sync().stop();
    }

    // A direct call addresses the resource by uuid; an unknown key yields
    // nothing. A delete of a record the back office does not have is done
    // already (what it asked for holds); any other failure is the caller's.
    void directRestCallAddressesByUuid()
    {
        Terminal terminal;
        const QJsonObject created =
            terminal.emulator().tenant().createResource(QStringLiteral("orders"), {{"number", "77"}});
        const QString uuid = created.value("uuid").toString();
        const QJsonObject patched = awaitFuture(terminal.sync().httpRequestFuture(
            {{QStringLiteral("orders"), QJsonObject{{"type_operation", "patch"}, {"uuid", uuid}, {"number", "78"}}}}));
        QCOMPARE(patched.value("number").toString(), QStringLiteral("78"));
        QVERIFY(awaitFuture(terminal.sync().httpRequestFuture({{"supplier", QJsonObject{{"type_operation", "post"}}}}))
                    .isEmpty());
        QVERIFY(awaitFuture(terminal.sync().httpRequestFuture(
                                {{QStringLiteral("orders"), QJsonObject{{"type_operation", "delete"}, {"uuid", "no/such"}}}}))
                    .isEmpty());
        QCOMPARE(terminal.emulator().requests().last().target.contains("no%2Fsuch"), true);
        terminal.emulator().addCollectionFault(QStringLiteral("/v1/orders"),
                                               BackOfficeEmulator::Fault::reply(503, R"({"message": "busy"})"));
        QVERIFY(failsWith<NetworkException>(terminal.sync().httpRequestFuture(
            {{QStringLiteral("orders"), QJsonObject{{"type_operation", "delete"}, {"uuid", uuid}}}})));
        QCOMPARE(terminal.emulator().tenant().resource(QStringLiteral("orders")).size(), 1);
    }

    // A quit is held back while one last cycle sends the unsent journal, with
    // the event loop running as usual; then the quit goes on. The cycle's
    // signals reach nobody: the core does not start its services for it. With
    // nothing unsent the quit goes on at once; a cycle that does not end in
    // time lets it go at the time limit.
    void quitWaitsForTheLastCycleWithoutALoopOfItsOwn()
    {
        QuitWatch watch; // installed first, so it sees only what the cores let through
        {
            Terminal terminal;
            LogCapture log;
            awaitFuture(terminal.journal().insert(QList<Sync>{journalRow(
                QStringLiteral("order"), {{QStringLiteral("uuid"), Order5001}, {QStringLiteral("status"), "given"}})}));
            QVERIFY(waitUntil([&] { return terminal.journal().rowCount() == 1; }));
            QTimer tick;
            int ticks = 0;
            connect(&tick, &QTimer::timeout, [&] { ++ticks; });
            tick.start(0);
            QVERIFY(watch.ask());
            tick.stop();
            QCOMPARE(ticks, 0); // no loop turned inside the quit request
            QCOMPARE(watch.passed, 0);
            QVERIFY(waitUntil([&] { return watch.passed == 1; }));
            QCOMPARE(terminal.unsent(), 0);
            QCOMPARE(receivedStatuses(terminal.emulator(), Order5001), QStringList{QStringLiteral("given")});
            QCOMPARE(log.matching(QStringLiteral("[APPCORE] op=quit status=leaving")).size(), 1);
            QMetaObject::invokeMethod(&terminal.core(), "prepareQuit");
            QTest::qWait(20); // a negative check: the services are not started
            QVERIFY(log.matching(QStringLiteral("[APPCORE] op=run")).isEmpty());
        }
        {
            Terminal idle;
            QVERIFY(watch.ask());
            QCOMPARE(watch.passed, 2);
            QVERIFY(idle.emulator().requests(SyncDb).isEmpty());
        }
        {
            Terminal slow;
            awaitFuture(slow.journal().insert(QList<Sync>{journalRow(
                QStringLiteral("order"), {{QStringLiteral("uuid"), Order5001}, {QStringLiteral("status"), "given"}})}));
            QVERIFY(waitUntil([&] { return slow.journal().rowCount() == 1; }));
            // The answer comes long after the quit's limit: a quit that
            // waited for it would take all of it.
            constexpr int AnswerDelayMs = 30000;
            slow.emulator().addFault(SyncDb, BackOfficeEmulator::Fault::delay(AnswerDelayMs));
            slow.core().setQuitTimeLimit(200);
            QElapsedTimer clock;
            clock.start();
            QVERIFY(watch.ask());
            QVERIFY(waitUntil([&] { return watch.passed == 3; }, AnswerDelayMs / 3));
            qInfo("the quit went on %lld ms after it was asked", qlonglong(clock.elapsed()));
            QVERIFY2(clock.elapsed() < AnswerDelayMs / 3, qPrintable(QString::number(clock.elapsed())));
            QMetaObject::invokeMethod(&slow.core(), "prepareQuit");
            QCOMPARE(slow.unsent(), 1); // kept for the next start
        }
    }

    // Peer changes of the 22 tables are journalled for the back office, in input
    // order, without being announced to the peers again.
    void peerChangesAreJournalledForTheBackOffice()
    {
        Terminal terminal;
        QSignalSpy announced(&terminal.journal(), &SyncModel::inserted);
        const int before = terminal.journal().rowCount();
        terminal.sync().insertBackSync(
            {{QStringLiteral("order"),
              QJsonArray{QJsonObject{{"uuid", "o'1"}, {"updated_by", 7}, {"updated_at", 100}},
                         QJsonObject{{"uuid", "o2"}, {"status", "given"}}}},
             {QStringLiteral("hall"), QJsonArray{QJsonObject{{"uuid", "h1"}}}},
             {QStringLiteral("receipt_item_status_at"), QJsonArray{QJsonObject{{"uuid", "s1"}}}}});
        QVERIFY(waitUntil([&] { return count(QStringLiteral("sync")) == 3; }));
        QSqlQuery query = AsyncSQLQuery::execSync(
            QStringLiteral("SELECT name, entity_uuid, updated_by, updated_at FROM sync ORDER BY id"), false);
        QStringList rows;
        while (query.next())
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                             query.value(3).toString());
        QCOMPARE(rows, (QStringList{"order o'1 7 100", "order o2 0 0", "receipt_item_status_at s1 0 0"}));
        QVERIFY(waitUntil([&] { return terminal.journal().rowCount() == before + 3; }));
        QCOMPARE(announced.size(), 0);
    }
};

KV_TEST_GUILESS_MAIN(TestBackSyncDBService)
#include "tst_backsyncdbservice.moc"
