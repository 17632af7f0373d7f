#include "appcore/appenv.h"
#include "backofficefixture.h"
#include "futurewait.h"
#include "logcapture.h"
#include "services/kvapi/kvapi.h"
#include "services/kvapi/kvapiexception.h"
#include "services/kvapi/kvapiservice.h"
#include "terminalidentity.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString Registered = QString::fromLatin1(BackOfficeFixture::Terminal);

// The point service of one terminal over a client of the emulator.
class PointService
{
public:
    explicit PointService(const QString &terminal = Registered)
        : api(office.newClient()), service(&env, api.get())
    {
        env.uuid.set(terminal);
        TermianlConfig config;
        config.max_api_error = 3;
        config.check_online_timeout = 50;
        env.terminalConfig.set(config);
    }

    BackOfficeFixture office;
    AppEnv env;
    std::unique_ptr<KVAPI> api;
    KVApiService service;
};

} // namespace

class TestKVApiService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { applyTerminalIdentity(); }

    void tokenSignsInOnline()
    {
        PointService point;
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
        connect(&point.service, &IService::error, this, [&order](const QString &title) { order << title; });
        connect(&point.service, &IPointService::logged, this, [&order] { order << QStringLiteral("logged"); });
        awaitFuture(point.service.requestToken(QStringLiteral("demo")));
        QCOMPARE(order, (QStringList{QStringLiteral("У вас устаревшая версия программы"), QStringLiteral("logged")}));
    }

    void unreachableBackOfficeSignsInOffline()
    {
        PointService point;
        point.env.domain.set(QStringLiteral("demo"));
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
        QCOMPARE(point.service.recheckTimer().interval(), 50);

        // The re-check signs the terminal back online, without a second login.
        point.office.emulator().clearFaults();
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
        QVERIFY(point.env.isOnline.get());
        QVERIFY(!point.service.recheckTimer().isActive());
        const auto lines = log.matching(QStringLiteral("[KVAPISERVICE] op=requestToken status=rejected"));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().level, int(LogWarning));
        QVERIFY(lines.first().message.contains(QStringLiteral(" http=%1").arg(status)));
    }

    // "max_api_error" 3 here: two failures leave the terminal online, the third
    // does not; a successful synchronisation reply in between starts the count again.
    void failedRequestsTakeTheTerminalOffline()
    {
        PointService point;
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

    void rejectionEndsTheLoginOnce()
    {
        PointService point;
        awaitFuture(point.service.requestToken(QStringLiteral("demo")));
        QSignalSpy revoked(&point.service, &KVApiService::accessRevoked);
        LogCapture log;
        Q_EMIT point.api->accessRejected(1011, QStringLiteral("Терминал отключён"), QStringLiteral("off"));
        QCOMPARE(revoked.size(), 1);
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
        point.office.emulator().tenant().setTerminalState(Registered, EmulatorTenant::TerminalState::Disabled);
        for (int i = 0; i < 3; ++i)
            Q_EMIT point.api->errorRequest();
        QTRY_COMPARE(revoked.size(), 1);
        QVERIFY(!point.service.recheckTimer().isActive());
        QVERIFY(!point.env.isOnline.get());
    }

    void stopOnlyEndsTheLogin()
    {
        PointService point;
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
        QTest::newRow("no terminal") << "demo/";
        QTest::newRow("no tenant") << "/pk-demo-0002";
    }
    void malformedSupportFormIsRefused()
    {
        QFETCH(QString, domain);
        PointService point;
        QCOMPARE(failureText(point.service.requestToken(domain)), QStringLiteral("Невалидный домен"));
        QCOMPARE(failureText(point.service.requestRegistration(domain)), QStringLiteral("Невалидный домен"));
        QVERIFY(!point.env.supportMode.get());
        QCOMPARE(point.env.uuid.get(), Registered);
        QVERIFY(point.office.emulator().requests().isEmpty());
    }

    void registrationIsPassedThrough()
    {
        PointService point(QStringLiteral("pk-demo-0077"));
        const QJsonObject reply = awaitFuture(point.service.requestRegistration(QStringLiteral("demo")));
        QCOMPARE(reply.value(QLatin1String("status")).toString(), QStringLiteral("pending"));
        QCOMPARE(failureText(point.service.requestRegistration(QStringLiteral("demo"))),
                 QStringLiteral("Запрос на регистрацию уже отправлен"));
        QVERIFY(!point.service.isLogged());
    }
};

QTEST_GUILESS_MAIN(TestKVApiService)
#include "tst_kvapiservice.moc"
