/*
 * Runs the point service of the terminal against an emulated back office and checks sign-in, the
 * switch between online and offline, uploads, pings, warehouse lists and position reports. Most
 * tests build a PointService, which joins an emulator, an AppEnv, a client and the service under
 * test; the test then adds faults to the emulator or emits the client's signals, and reads the
 * outcome from signals, env values, recorded requests or the log. The data folder and the two
 * database connections are set up once in initTestCase() and shared, so init() clears the
 * fiscal-register logs before each test. Replies and timers need the event loop, hence
 * awaitFuture() and the QTRY macros.
 */
#include "appcore/appenv.h"
#include "backofficefixture.h"
#include "futurewait.h"
#include "logcapture.h"
#include "services/kvapi/kvapi.h"
#include "services/kvapi/kvapiexception.h"
#include "services/kvapi/kvapiservice.h"
#include "shared/dbpaths.h"
#include "shared/threadconnectionregistry.h"
#include "terminalidentity.h"
#include "testcaseregistry.h"

#include <QDir>
#include <QJSEngine>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>
#include <optional>

namespace {

// The terminal id used unless a test passes another; refusedRecheckRevokesAccess() also uses it to
// disable that terminal in the emulator.
const QString Registered = QString::fromLatin1(BackOfficeFixture::Terminal);

// The point service of one terminal over a client of the emulator.
class PointService
{
public:
    // The service is built before the id and the configuration are set in the body, so the tests
    // depend on it taking both from env later, not copying them at construction.
    explicit PointService(const QString &terminal = Registered)
        : api(office.newClient()), service(&env, api.get())
    {
        env.uuid.set(terminal);
        TermianlConfig config;
        // Three failed requests take the terminal offline, and the re-check then runs every 50 ms.
        // The counting tests and the check of the timer interval are written for these two
        // numbers.
        config.max_api_error = 3;
        config.check_online_timeout = 50;
        env.terminalConfig.set(config);
    }

    // Signed in with the back office, so that authorised requests go out.
    void signIn()
    {
        awaitFuture(service.requestToken(QStringLiteral("demo")));
        // isLogged() alone is not enough, because a login made offline sets it too. qFail()
        // records the failure but does not leave the calling test, which runs on.
        if (!service.isLogged() || !env.isOnline.get())
            QTest::qFail("the terminal could not sign in", __FILE__, __LINE__);
    }

    // The order of these members matters: the service holds pointers to env and the client, so it
    // is declared last and destroyed first. The client is a unique_ptr so that a test can destroy
    // it while the service lives on.
    BackOfficeFixture office;
    AppEnv env;
    std::unique_ptr<KVAPI> api;
    KVApiService service;
};

// A script callback that records the arguments of every call.
class ScriptCallback
{
public:
    ScriptCallback()
    {
        engine.evaluate(QStringLiteral("var calls = [];"));
        // The outer parentheses make the script an expression whose value is the function. slice()
        // turns the arguments object into a real array, which can later be converted to a list.
        function = engine.evaluate(QStringLiteral("(function () { calls.push(Array.prototype.slice.call(arguments)); })"));
    }
    int count() { return engine.evaluate(QStringLiteral("calls.length")).toInt(); }
    // An index with no call behind it gives an empty list, the same as a call without arguments,
    // so check count() first.
    QVariantList arguments(int call) { return engine.evaluate(QStringLiteral("calls[%1]").arg(call)).toVariant().toList(); }

    // Declared before the function, so the engine is destroyed after the value that belongs to it.
    QJSEngine engine;
    QJSValue function;
};

// Opens `path` on its own connection and counts the rows of the probe table
// that carry `marker`; -1 when the table cannot be read.
int probeRows(const QString &path, const QString &marker)
{
    // The inner block destroys the query and the connection handle before removeDatabase(), which
    // otherwise warns that the connection is still in use.
    int count = -1;
    {
        // Named, so that it does not replace the default connection, which is the point database.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe-reader"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            // SQLite creates a missing file when it opens it, so a wrong path is noticed at this
            // point: there is no probe table, the query fails and the count stays -1.
            query.prepare(QStringLiteral("SELECT count(*) FROM probe WHERE marker = ?"));
            query.addBindValue(marker);
            if (query.exec() && query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe-reader"));
    return count;
}

// Commits a row to the probe table of a database in write-ahead mode, leaving
// it in the write-ahead log (the database file alone does not hold it yet).
void commitToWal(QSqlDatabase db, const QString &marker)
{
    QSqlQuery query(db);
    // In a helper QVERIFY marks the test as failed but returns from the helper alone.
    QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
    // Turns off the automatic move of the log into the database file. With it on, the row might
    // already be in the file, and the upload test would no longer show that the log is taken into
    // account.
    QVERIFY(query.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")));
    QVERIFY(query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS probe (marker TEXT)")));
    query.prepare(QStringLiteral("INSERT INTO probe (marker) VALUES (?)"));
    query.addBindValue(marker);
    QVERIFY(query.exec());
}

// The form field names the file, so the parts of one upload do not overwrite one another. If the
// file cannot be written the path is still returned, and probeRows() then answers -1.
QString saveUpload(const QTemporaryDir &dir, const BackOfficeEmulator::Upload &upload)
{
    const QString path = dir.filePath(upload.field);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(upload.content);
    return path;
}

// Keeps the order of arrival, so comparing the result checks the order of the parts as well as
// their presence.
QStringList fieldsOf(const QList<BackOfficeEmulator::Upload> &uploads)
{
    QStringList fields;
    for (const auto &upload : uploads)
        fields << upload.field;
    return fields;
}

// Points the terminal's data folder elsewhere for its lifetime: an empty
// folder, unless the test puts something there.
class OtherDataFolder
{
public:
    // The old value is read in the initialiser list, before the body overwrites the variable.
    // Paths must be asked for while the object lives: those computed earlier still point into the
    // shared folder.
    OtherDataFolder() : m_home(qgetenv("XDG_DATA_HOME")) { qputenv("XDG_DATA_HOME", m_dir.path().toUtf8()); }
    ~OtherDataFolder() { qputenv("XDG_DATA_HOME", m_home); }

private:
    QTemporaryDir m_dir;
    QByteArray m_home;
};

// Hands NMEA sentences of one position to whoever connects, every 100 ms;
// or nothing at all when silent.
class NmeaFeed : public QObject
{
public:
    explicit NmeaFeed(bool silent = false)
    {
        // Port 0 lets the system choose a free port; provider() reads the chosen one back.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this, silent] {
            QTcpSocket *client = m_server.nextPendingConnection();
            // The connection stays open without data, so the receiver runs into its timeout and
            // not into a connection error.
            if (silent)
                return;
            // A child of the socket, which is itself a child of the server, so both go with the
            // feed and the timer cannot outlive the socket it writes to.
            auto *timer = new QTimer(client);
            connect(timer, &QTimer::timeout, client, [client] {
                // NMEA packs degrees and minutes together: 5545.000 is 55 + 45/60 = 55.75 and
                // 03737.500 is 37 + 37.5/60 = 37.625, the figures positionReport() expects. RMC
                // carries the date and GGA the altitude, 145.0.
                client->write(sentence("GPRMC,123519,A,5545.000,N,03737.500,E,000.0,000.0,141226,,,A"));
                client->write(sentence("GPGGA,123519,5545.000,N,03737.500,E,1,08,0.9,145.0,M,14.0,M,,"));
            });
            timer->start(100);
        });
    }
    // Holds the port of this feed, so the feed must live for as long as the service uses the
    // provider.
    KVApiService::PositionProvider provider(int timeoutMs) const
    {
        return {QStringLiteral("nmea"),
                {{QStringLiteral("nmea.source"), QStringLiteral("socket://127.0.0.1:%1").arg(m_server.serverPort())}},
                timeoutMs};
    }

private:
    static QByteArray sentence(const QByteArray &body)
    {
        // The checksum is the XOR of the characters between '$' and '*', written as two upper-case
        // hex digits: a sum of 10 becomes "a", then "A", then "0A".
        quint8 sum = 0;
        for (char c : body)
            sum ^= quint8(c);
        return '$' + body + '*' + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
    }
    QTcpServer m_server;
};

} // namespace

class TestKVApiService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The terminal's data folder lives in a folder of the test's own: the
    // point database is the main thread's connection, the logs database the
    // registry's, both in write-ahead mode as the terminal keeps them.
    void initTestCase()
    {
        applyTerminalIdentity();
        // Qt Positioning hides the receivers' plugins (NMEA among them) from
        // programs that say they run under Qt Test; these tests use the real one.
        qunsetenv("QT_QTESTLIB_RUNNING");
        QVERIFY(m_home.isValid());
        // Must come before the first path is asked for, or the databases would be opened in the
        // data folder of whoever runs the tests.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        // No connection name makes this the default connection, which QSqlDatabase::database()
        // returns in the upload test.
        QSqlDatabase point = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        point.setDatabaseName(pointDbPath());
        QVERIFY(point.open());
        // Handed to the registry without being opened; the last check is that the registry gives
        // it back open.
        QSqlDatabase logs = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("logs-settings"));
        logs.setDatabaseName(logsDbPath());
        ThreadConnectionRegistry::instance()->setLogDatabase(logs);
        QVERIFY(ThreadConnectionRegistry::instance()->logDatabase().isOpen());
    }

    void init()
    {
        // Runs before every test and every data row. Logs left by an earlier one would add a part
        // to uploads that expect just the two databases; the databases stay, as their connections
        // are open throughout.
        QDir(appDataDir() + QStringLiteral("/kkt-logs")).removeRecursively();
        QFile::remove(appDataDir() + QStringLiteral("/kkt-logs.zip"));
    }

    void tokenSignsInOnline()
    {
        PointService point;
        // env starts online, so it is set offline first; otherwise the check at the end would pass
        // even if the sign-in never touched it.
        point.env.isOnline.set(false);
        QSignalSpy logged(&point.service, &IPointService::logged);
        QSignalSpy errors(&point.service, &IService::error);
        const QJsonObject reply = awaitFuture(point.service.requestToken(QStringLiteral("demo")));
        QVERIFY(!reply.value(QLatin1String("access_token")).toString().isEmpty());
        QCOMPARE(logged.size(), 1);
        QCOMPARE(errors.size(), 0);
        QVERIFY(point.service.isLogged());
        QVERIFY(point.env.isOnline.get());
        QVERIFY(point.api->hasValidToken());
    }

    // The warning comes first, then the login.
    void outdatedVersionStillSignsIn()
    {
        PointService point;
        point.office.emulator().setOutdated(true);
        QStringList order;
        // Both lambdas append to one list, which keeps the order between two different signals;
        // two separate spies would not show it.
        connect(&point.service, &IService::error, this, [&order](const QString &title) { order << title; });
        connect(&point.service, &IPointService::logged, this, [&order] { order << QStringLiteral("logged"); });
        awaitFuture(point.service.requestToken(QStringLiteral("demo")));
        QCOMPARE(order, (QStringList{QStringLiteral("У вас устаревшая версия программы"), QStringLiteral("logged")}));
    }

    void unreachableBackOfficeSignsInOffline()
    {
        PointService point;
        // The re-check gets no domain from the test, so env has to hold one.
        point.env.domain.set(QStringLiteral("demo"));
        // A closed connection is a network failure, not a refusal. The future therefore succeeds
        // with an empty object and the terminal counts as signed in, though offline.
        point.office.emulator().addFault(QStringLiteral("/v1/oauth/token"), BackOfficeEmulator::Fault::close());
        QSignalSpy logged(&point.service, &IPointService::logged);
        QSignalSpy errors(&point.service, &IService::error);
        const QJsonObject reply = awaitFuture(point.service.requestToken(QStringLiteral("demo")));
        QVERIFY(reply.isEmpty());
        QCOMPARE(logged.size(), 1);
        QVERIFY(point.service.isLogged());
        QVERIFY(!point.env.isOnline.get());
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(1).toString(), QStringLiteral("Работа в режиме онлайн невозможна"));
        QVERIFY(point.service.recheckTimer().isActive());
        // The interval is check_online_timeout from the PointService configuration.
        QCOMPARE(point.service.recheckTimer().interval(), 50);

        // The re-check signs the terminal back online, without a second login.
        point.office.emulator().clearFaults();
        // Spins the event loop until the 50 ms timer has fired and its request has been answered.
        QTRY_VERIFY(point.env.isOnline.get());
        QVERIFY(!point.service.recheckTimer().isActive());
        QCOMPARE(point.service.apiErrorCount(), 0);
        QCOMPARE(logged.size(), 1);
    }

    // A refusal fails the caller's future and changes nothing.
    void refusedTokenChangesNothing_data()
    {
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        // This refusal carries no API code, so code() is 0 and the status, 401, is what tells it
        // apart; the other row has both, 1011 and 403.
        QTest::newRow("not approved") << "pk-demo-pending" << 0 << 401;
        QTest::newRow("switched off") << "pk-demo-off" << 1011 << 403;
    }
    void refusedTokenChangesNothing()
    {
        QFETCH(QString, terminal);
        QFETCH(int, code);
        QFETCH(int, status);
        PointService point(terminal);
        QSignalSpy logged(&point.service, &IPointService::logged);
        LogCapture log;
        try {
            awaitFuture(point.service.requestToken(QStringLiteral("demo")));
            QFAIL("a refused token request must fail");
        } catch (const KVAPIException &e) {
            QCOMPARE(e.code(), code);
            QCOMPARE(e.httpStatus, status);
        }
        QCOMPARE(logged.size(), 0);
        QVERIFY(!point.service.isLogged());
        // Online is the starting value of env. A refusal must leave it so, while an unreachable
        // back office signs in offline and starts the re-check.
        QVERIFY(point.env.isOnline.get());
        QVERIFY(!point.service.recheckTimer().isActive());
        const auto lines = log.matching(QStringLiteral("[KVAPISERVICE] op=requestToken status=rejected"));
        // The size is checked before first(), which must not be called on an empty list.
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().level, int(LogWarning));
        QVERIFY(lines.first().message.contains(QStringLiteral(" http=%1").arg(status)));
    }

    // "max_api_error" 3 here: two failures leave the terminal online, the third
    // does not; a successful synchronisation reply in between starts the count again.
    void failedRequestsTakeTheTerminalOffline()
    {
        PointService point;
        // The client's signals are emitted directly, without any request, and the service reacts
        // before the emit returns, so the checks need no waiting. The count runs 1, 2, back to 0,
        // then 1, 2, and 3 reaches the limit.
        Q_EMIT point.api->errorRequest();
        Q_EMIT point.api->errorRequest();
        QVERIFY(point.env.isOnline.get());
        Q_EMIT point.api->successRequest();
        QCOMPARE(point.service.apiErrorCount(), 0);
        Q_EMIT point.api->errorRequest();
        Q_EMIT point.api->errorRequest();
        QVERIFY(point.env.isOnline.get());
        QVERIFY(!point.service.recheckTimer().isActive());
        Q_EMIT point.api->errorRequest();
        QVERIFY(!point.env.isOnline.get());
        QVERIFY(point.service.recheckTimer().isActive());
    }

    // Answers about one request alone (a body too large, a record refused)
    // say the back office is there: any number of them leaves the terminal
    // online and the count where it was.
    void answersAboutOneRequestNeverTakeTheTerminalOffline()
    {
        PointService point;
        // One ordinary failure first brings the count to 1, so the last check would notice both a
        // reset to 0 and an increase. The 50 that follow are far above the limit of 3.
        Q_EMIT point.api->errorRequest();
        for (int i = 0; i < 50; ++i)
            Q_EMIT point.api->errorRequest(true);
        QVERIFY(point.env.isOnline.get());
        QCOMPARE(point.service.apiErrorCount(), 1);
        QVERIFY(!point.service.recheckTimer().isActive());
    }

    void rejectionEndsTheLoginOnce()
    {
        PointService point;
        // The login is needed: a rejection has an effect only while the terminal is signed in, as
        // the end of this test shows.
        awaitFuture(point.service.requestToken(QStringLiteral("demo")));
        QSignalSpy revoked(&point.service, &KVApiService::accessRevoked);
        LogCapture log;
        Q_EMIT point.api->accessRejected(1011, QStringLiteral("Терминал отключён"), QStringLiteral("off"));
        QCOMPARE(revoked.size(), 1);
        // The second argument of accessRevoked carries the description from the rejection, not its
        // title.
        QCOMPARE(revoked.first().at(1).toString(), QStringLiteral("off"));
        QVERIFY(!point.service.isLogged());
        QVERIFY(!point.env.isOnline.get());
        QCOMPARE(log.matching(QStringLiteral("[KVAPISERVICE] op=accessRejected code=1011")).size(), 1);

        // Not signed in any more: a further rejection does nothing.
        Q_EMIT point.api->accessRejected(1011, QStringLiteral("Терминал отключён"), QStringLiteral("off"));
        QCOMPARE(revoked.size(), 1);
    }

    // A re-check the back office refuses ends the login and its timer.
    void refusedRecheckRevokesAccess()
    {
        PointService point;
        point.env.domain.set(QStringLiteral("demo"));
        awaitFuture(point.service.requestToken(QStringLiteral("demo")));
        QSignalSpy revoked(&point.service, &KVApiService::accessRevoked);
        // Disabled after the sign-in, so the terminal is refused at the re-check and not at the
        // first request.
        point.office.emulator().tenant().setTerminalState(Registered, EmulatorTenant::TerminalState::Disabled);
        // Three failures reach max_api_error, which takes the terminal offline and starts the
        // re-check timer.
        for (int i = 0; i < 3; ++i)
            Q_EMIT point.api->errorRequest();
        QTRY_COMPARE(revoked.size(), 1);
        // A refusal ends the re-checks, whereas they go on while the back office is merely
        // unreachable.
        QVERIFY(!point.service.recheckTimer().isActive());
        QVERIFY(!point.env.isOnline.get());
    }

    void stopOnlyEndsTheLogin()
    {
        PointService point;
        // The fault makes the sign-in an offline one, which starts the re-check timer. stop() must
        // clear the login and leave both the timer and the offline state as they are.
        point.office.emulator().addFault(QStringLiteral("/v1/oauth/token"), BackOfficeEmulator::Fault::close());
        awaitFuture(point.service.requestToken(QStringLiteral("demo")));
        point.service.stop();
        QVERIFY(!point.service.isLogged());
        QVERIFY(point.service.recheckTimer().isActive());
        QVERIFY(!point.env.isOnline.get());
    }

    void malformedSupportFormIsRefused_data()
    {
        QTest::addColumn<QString>("domain");
        // The slash form names a tenant and a terminal; each row leaves one half empty.
        QTest::newRow("no terminal") << "demo/";
        QTest::newRow("no tenant") << "/pk-demo-0002";
    }
    void malformedSupportFormIsRefused()
    {
        QFETCH(QString, domain);
        PointService point;
        // Both entry points have to refuse the text before they change env or send anything, which
        // the last three checks confirm: support mode off, the id unchanged, no request at the
        // emulator.
        QCOMPARE(failureText(point.service.requestToken(domain)), QStringLiteral("Невалидный домен"));
        QCOMPARE(failureText(point.service.requestRegistration(domain)), QStringLiteral("Невалидный домен"));
        QVERIFY(!point.env.supportMode.get());
        QCOMPARE(point.env.uuid.get(), Registered);
        QVERIFY(point.office.emulator().requests().isEmpty());
    }

    void registrationIsPassedThrough()
    {
        // An id for which the first request is answered with "pending". The second finds that
        // request already made, and its error text must reach the caller as it is; neither signs
        // the terminal in.
        PointService point(QStringLiteral("pk-demo-0077"));
        const QJsonObject reply = awaitFuture(point.service.requestRegistration(QStringLiteral("demo")));
        QCOMPARE(reply.value(QLatin1String("status")).toString(), QStringLiteral("pending"));
        QCOMPARE(failureText(point.service.requestRegistration(QStringLiteral("demo"))),
                 QStringLiteral("Запрос на регистрацию уже отправлен"));
        QVERIFY(!point.service.isLogged());
    }

    // A host set after construction is followed at once; one set before is not.
    void hostChangesAreFollowedFromConstructionOn()
    {
        // Built by hand because the host must be in env before the service is constructed, and
        // PointService constructs the service itself.
        BackOfficeFixture office;
        AppEnv env;
        env.host.set(QStringLiteral("elsewhere.example"));
        env.uuid.set(Registered);
        const std::unique_ptr<KVAPI> api = office.newClient();
        KVApiService service(&env, api.get());
        awaitFuture(service.requestToken(QStringLiteral("demo")));
        // Being online proves that the client kept the address of the emulator, so the host set
        // before construction was not passed on to it.
        QVERIFY(env.isOnline.get());

        env.host.set(QStringLiteral("other.example"));
        awaitFuture(service.requestToken(QStringLiteral("demo")));
        // The Host header is the tenant name, a dot and the new host. The emulator records the
        // request even though it does not serve that host.
        QCOMPARE(office.emulator().requests().last().host, QByteArray("demo.other.example"));
        QVERIFY(!env.isOnline.get()); // no such back office: signed in offline
    }

    // Every committed row reaches the back office, the parts come in name
    // order, and the archive made for the upload is gone afterwards.
    void uploadSendsTheDatabasesAndLogs()
    {
        PointService point;
        // Comes first because uploads are authorised requests; the last check of this test looks
        // for the bearer token.
        point.signIn();
        // A fresh id for each run, so a count of 1 can only come from the rows committed in the
        // next two lines.
        const QString marker = QUuid::createUuid().toString();
        commitToWal(QSqlDatabase::database(), marker);
        commitToWal(ThreadConnectionRegistry::instance()->logDatabase(), marker);
        writeKktLog(QStringLiteral("2026-12-14.log"), "смена 12 открыта");

        const QJsonObject reply = awaitFuture(point.service.requestSendDb());
        QCOMPARE(reply.value(QLatin1String("type")).toString(), QStringLiteral("db-and-log"));
        const auto uploads = point.office.emulator().uploads();
        // Compared before the list is indexed: a missing part ends the test at this line instead
        // of reading past the end.
        QCOMPARE(fieldsOf(uploads), (QStringList{"file_db", "file_kkt_log", "file_log"}));
        QCOMPARE(uploads[0].fileName, QStringLiteral("point.db"));
        QCOMPARE(uploads[1].fileName, QStringLiteral("kkt-logs.zip"));
        QCOMPARE(uploads[2].fileName, QStringLiteral("logs.db"));
        // The signature of a zip archive whose first record is a file; an empty archive starts
        // differently.
        QVERIFY(uploads[1].content.startsWith("PK\x03\x04"));
        QTemporaryDir received;
        // Automatic checkpoints are off for both databases, so the row is found only if the
        // service brought the content of the write-ahead log into what it sent.
        QCOMPARE(probeRows(saveUpload(received, uploads[0]), marker), 1);
        QCOMPARE(probeRows(saveUpload(received, uploads[2]), marker), 1);
        QVERIFY(!QFile::exists(appDataDir() + QStringLiteral("/kkt-logs.zip")));
        QCOMPARE(point.office.emulator().requests(QStringLiteral("/v1/uploads/db-and-log")).first().header("Authorization").left(7),
                 QByteArray("Bearer "));
    }

    // Without fiscal-register logs the two databases go alone.
    void uploadWithoutKktLogs()
    {
        PointService point;
        point.signIn();
        // init() has removed the log folder, and its absence must just drop that part, not fail
        // the upload.
        awaitFuture(point.service.requestSendDb());
        QCOMPARE(fieldsOf(point.office.emulator().uploads()), (QStringList{"file_db", "file_log"}));
    }

    void uploadWithNothingToSendSendsNothing()
    {
        PointService point;
        point.signIn();
        // Created after the sign-in, it moves the data folder to an empty one, where neither
        // database nor any logs exist.
        const OtherDataFolder empty;
        QCOMPARE(failureText(point.service.requestSendDb()), QStringLiteral("Не найдено ни одного файла для отправки"));
        QVERIFY(point.office.emulator().requests(QStringLiteral("/v1/uploads/db-and-log")).isEmpty());
    }

    // A failed upload fails the caller, counts as a failed request and still
    // removes the archive made for it.
    void failedUploadIsReportedAndCleansUp_data()
    {
        QTest::addColumn<bool>("down");
        QTest::newRow("error answer") << false;
        QTest::newRow("back office down") << true;
    }
    void failedUploadIsReportedAndCleansUp()
    {
        QFETCH(bool, down);
        // One row gets an error answer with status 500 and no API code, the other a dropped
        // connection. Both must reach the caller as a NetworkException and add one to the error
        // count.
        const BackOfficeEmulator::Fault fault = down
            ? BackOfficeEmulator::Fault::close()
            : BackOfficeEmulator::Fault::reply(HttpResponse::apiError(500, 0, QStringLiteral("disk full")));
        PointService point;
        point.signIn();
        // Gives the service something to archive; without it the check that the archive is gone
        // would prove nothing.
        writeKktLog(QStringLiteral("a.log"), "a");
        point.office.emulator().addFault(QStringLiteral("/v1/uploads/db-and-log"), fault);
        QVERIFY(failsWith<NetworkException>(point.service.requestSendDb()));
        QCOMPARE(point.service.apiErrorCount(), 1);
        QVERIFY(!QFile::exists(appDataDir() + QStringLiteral("/kkt-logs.zip")));
        QVERIFY(point.office.emulator().uploads().isEmpty());
    }

    // A part that exists but cannot be read: nothing goes out, the caller
    // learns which file, and the archive is removed.
    void unreadablePartFailsTheUpload()
    {
        PointService point;
        point.signIn();
        const OtherDataFolder other;
        // A folder passes a test for existence but cannot be opened as a file, whatever rights the
        // user running the tests has.
        QVERIFY(QDir().mkpath(pointDbPath())); // a folder where the database should be
        // Written to the other folder as well, since the variable is already switched, so there is
        // an archive to remove when the point database fails to open.
        writeKktLog(QStringLiteral("a.log"), "a");
        QCOMPARE(failureText(point.service.requestSendDb()),
                 QStringLiteral("Не удалось открыть файл для отправки: %1").arg(pointDbPath()));
        QVERIFY(!QFile::exists(appDataDir() + QStringLiteral("/kkt-logs.zip")));
        QVERIFY(point.office.emulator().requests(QStringLiteral("/v1/uploads/db-and-log")).isEmpty());
    }

    // The script-facing upload calls its callback exactly once, with the outcome.
    void sendDbReportsToItsCallback_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QVariantList>("arguments");
        // Success calls back with no arguments; the other rows pass two, the error text and its
        // description, which is an empty string when there is none.
        QTest::newRow("sent") << "sent" << QVariantList();
        QTest::newRow("nothing to send")
            << "nothing" << QVariantList{QStringLiteral("Не найдено ни одного файла для отправки"), QString()};
        QTest::newRow("refused")
            << "refused" << QVariantList{QStringLiteral("Терминал отключён"), QStringLiteral("switched off")};
        QTest::newRow("cancelled") << "cancelled"
                                   << QVariantList{QStringLiteral("Отправка базы данных отменена"), QString()};
    }
    void sendDbReportsToItsCallback()
    {
        QFETCH(QString, outcome);
        QFETCH(QVariantList, arguments);
        PointService point;
        if (outcome == QLatin1String("cancelled"))
            point.office.emulator().setTokenLifetime(0); // every request first renews the token
        point.signIn();
        // Optional, because just one row needs the empty folder, and declared outside the if so
        // that it lasts until the test ends.
        std::optional<OtherDataFolder> empty;
        if (outcome == QLatin1String("nothing"))
            empty.emplace();
        if (outcome == QLatin1String("refused"))
            point.office.emulator().addFault(QStringLiteral("/v1/uploads/db-and-log"),
                                             BackOfficeEmulator::Fault::reply(HttpResponse::apiError(
                                                 403, 1011, QStringLiteral("switched off"))));
        // Added after the sign-in so that it delays the renewal and not the login. The 300 ms
        // leave time to destroy the client before the token arrives.
        if (outcome == QLatin1String("cancelled"))
            point.office.emulator().addFault(QStringLiteral("/v1/oauth/token"), BackOfficeEmulator::Fault::delay(300));

        ScriptCallback callback;
        point.service.sendDb(callback.function);
        if (outcome == QLatin1String("cancelled"))
            point.api.reset(); // the client goes while the upload waits for its token
        // sendDb() returns before the outcome is known, so the callback is awaited in the event
        // loop.
        QTRY_COMPARE(callback.count(), 1);
        QCOMPARE(callback.arguments(0), arguments);
        QTest::qWait(100); // a negative check: the callback is not called again
        QCOMPARE(callback.count(), 1);
    }

    // The ping measures the answer, whatever the back office answers.
    void pingReportsTheRoundTrip()
    {
        PointService point;
        point.signIn();
        ScriptCallback callback;
        point.service.pingCluster(callback.function);
        // An error answer is still an answer: the callback must get the same kind of arguments as
        // for a normal one, so both calls go through the same checks.
        point.office.emulator().addFault(QStringLiteral("/v1/ping"),
                                         BackOfficeEmulator::Fault::reply(HttpResponse::apiError(503, 0, QStringLiteral("busy"))));
        point.service.pingCluster(callback.function);
        QTRY_COMPARE(callback.count(), 2);
        for (int call = 0; call < 2; ++call) {
            const QVariantList arguments = callback.arguments(call);
            QCOMPARE(arguments.size(), 2);
            QCOMPARE(arguments[0], QVariant(false));
            // Zero is allowed, as a local round trip can take less than a millisecond.
            QVERIFY(arguments[1].toInt() >= 0);
        }
        QCOMPARE(point.office.emulator().requests(QStringLiteral("/v1/ping")).size(), 2);
        QCOMPARE(point.service.apiErrorCount(), 0); // a ping never counts as a failed request
    }

    void syncOffAsksTheBackOffice()
    {
        PointService point;
        point.signIn();
        QCOMPARE(awaitFuture(point.service.syncOff()).value(QLatin1String("sync")), QJsonValue(false));
        QCOMPARE(point.office.emulator().requests(QStringLiteral("/v1/sync-off")).size(), 1);

        // From this point the connection is dropped: the call must throw, unlike the first one,
        // and count as one failed request.
        point.office.emulator().addFault(QStringLiteral("/v1/sync-off"), BackOfficeEmulator::Fault::close());
        QVERIFY(failsWith<NetworkException>(point.service.syncOff()));
        QCOMPARE(point.service.apiErrorCount(), 1);
    }

    void warehouseDocumentsByType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expand");
        // The type decides two things, the collection in the path and the name of the item list to
        // expand; the rest of the query is the same for the three types.
        QTest::newRow("writeoff") << "writeoff" << "/terminal/v1/warehouse/writeoffs" << "createdBy,warehouseWriteoffItems";
        QTest::newRow("invoice") << "invoice" << "/terminal/v1/warehouse/invoices" << "createdBy,warehouseInvoiceItems";
        QTest::newRow("inventory") << "inventory" << "/terminal/v1/warehouse/inventories"
                                   << "createdBy,warehouseInventoryItems";
    }
    void warehouseDocumentsByType()
    {
        QFETCH(QString, type);
        QFETCH(QString, path);
        QFETCH(QString, expand);
        PointService point;
        point.signIn();
        // Cuts off the 13 characters of the prefix: "/terminal/v1/warehouse/writeoffs" becomes
        // "warehouse/writeoffs", the name the emulator stores the collection under.
        const QString collection = path.mid(int(qstrlen("/terminal/v1/")));
        // The comment holds the type, so the document can be recognised in the reply among any
        // others the tenant may have.
        point.office.emulator().tenant().createResource(collection, {{QStringLiteral("comment"), type}});
        const QJsonObject reply = awaitFuture(point.service.requestWarehouseDocuments(type));
        const QJsonArray items = reply.value(QLatin1String("items")).toArray();
        const auto created = std::count_if(items.cbegin(), items.cend(), [&type](const QJsonValue &item) {
            return item.toObject().value(QLatin1String("comment")).toString() == type;
        });
        QCOMPARE(created, 1);
        const HttpRequest request = point.office.emulator().requests().last();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, path);
        QCOMPARE(request.query.queryItemValue(QStringLiteral("expand")), expand);
        QCOMPARE(request.query.queryItemValue(QStringLiteral("is_deleted")), QStringLiteral("false"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("per_page")), QStringLiteral("100"));
    }

    // A type without a list asks for the empty path, which the back office refuses.
    void unknownWarehouseTypeAsksForNothing()
    {
        PointService point;
        point.signIn();
        QVERIFY(failsWith<KVAPIException>(point.service.requestWarehouseDocuments(QStringLiteral("moving"))));
        // A request does go out: its path is the API prefix with nothing after it, and the refusal
        // comes from the back office, not from a check in the service.
        QCOMPARE(point.office.emulator().requests().last().path, QStringLiteral("/terminal/v1"));
    }

    // A position from the terminal's receiver travels with the next requests;
    // a receiver that gives none in time leaves one line at INFO and requests
    // go without coordinates.
    void positionReport_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("level");
        QTest::addColumn<QByteArray>("latitude");
        QTest::addColumn<QByteArray>("longitude");
        QTest::newRow("position") << false
                                  << "[KVAPISERVICE][GEO] op=positionUpdate result=ok lat=55.75 lon=37.625 alt=145"
                                  << int(LogDebug) << QByteArray("55.75") << QByteArray("37.625");
        // Without a position the coordinate headers are still sent, with the value 0. The line is
        // at INFO, while a successful report is logged at DEBUG.
        QTest::newRow("silent receiver")
            << true << "[KVAPISERVICE][GEO] op=positionUpdate result=error error=QGeoPositionInfoSource::UpdateTimeoutError"
            << int(LogInfo) << QByteArray("0") << QByteArray("0");
    }
    void positionReport()
    {
        QFETCH(bool, silent);
        QFETCH(QString, line);
        QFETCH(int, level);
        QFETCH(QByteArray, latitude);
        QFETCH(QByteArray, longitude);
        // Declared before the PointService, so the feed is still there when the service and its
        // receiver are destroyed.
        NmeaFeed feed(silent);
        PointService point;
        // Set before run(), which starts the report. The silent row waits 200 ms to keep the test
        // short; the other allows 5000 ms, though the feed sends every 100 ms.
        point.service.setPositionProvider(feed.provider(silent ? 200 : 5000));
        LogCapture log;
        point.service.run();
        QTRY_COMPARE(log.matching(QStringLiteral("[KVAPISERVICE][GEO]")).size(), 1);
        const auto record = log.matching(QStringLiteral("[KVAPISERVICE][GEO]")).first();
        QCOMPARE(record.message, line);
        QCOMPARE(record.level, level);

        // Signs in after the report is logged, so that the token request already carries the
        // position.
        point.signIn();
        const HttpRequest token = point.office.emulator().requests(QStringLiteral("/v1/oauth/token")).last();
        QCOMPARE(token.header("X-Latitude"), latitude);
        QCOMPARE(token.header("X-Longitude"), longitude);
    }

    // Without a position source and without a GUI the reports say nothing:
    // no line, and requests carry no coordinates and no screen.
    void withoutSourceOrScreenNothingIsReported()
    {
        PointService point;
        // A provider name that no plugin has, with no parameters, stands for a terminal without a
        // receiver.
        point.service.setPositionProvider({QStringLiteral("no-such-provider"), {}, 200});
        LogCapture log;
        point.service.run();
        QTest::qWait(300); // a negative check: no report comes later either
        QVERIFY(log.matching(QStringLiteral("[KVAPISERVICE]")).isEmpty());
        point.signIn();
        const HttpRequest token = point.office.emulator().requests(QStringLiteral("/v1/oauth/token")).last();
        QCOMPARE(token.header("X-Latitude"), QByteArray("0"));
        // The test program runs without a GUI, so there is no screen to measure and the width is
        // sent as 0.
        QCOMPARE(token.header("X-Screen-Width"), QByteArray("0"));
    }

private:
    // Writes into the folder that uploads archive and init() removes. It follows the data folder
    // in force at the call, so an OtherDataFolder must be created first if the log belongs there.
    // The file is closed on return, so its content is on disk before an upload starts.
    static void writeKktLog(const QString &name, const QByteArray &content)
    {
        const QString folder = appDataDir() + QStringLiteral("/kkt-logs");
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A member, so that the folder outlives every test and is deleted with the test object.
    QTemporaryDir m_home;
};

// The class declares Q_OBJECT in a .cpp file, so the moc output has to be included after it.
KV_TEST_GUILESS_MAIN(TestKVApiService)
#include "tst_kvapiservice.moc"
