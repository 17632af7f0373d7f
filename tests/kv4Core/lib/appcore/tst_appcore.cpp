/*
 * Tests the application core from construction to quit: schema migration, thread pool size, start
 * of services, permission requests, and the forwarding of pushes, errors and questions. A test
 * builds its own core, acts on it or emits a signal from one of its services, then compares
 * captured log lines, signal spies or env values. LogCapture and QSignalSpy have to exist before
 * the step they watch. The critical message handler, permission platform, migration failure
 * notifier and global thread pool are shared by the whole process, so what a test sets there is
 * put back afterwards.
 */
#include "appcore/appcore.h"
#include "shared/permission/permissionrequester.h"
#include "logcapture.h"
#include "services/updater/updaterexception.h"
#include "services/updater/updateterminalservice.h"
#include "shared/appexception.h"
#include "shared/criticalmessage.h"
#include "testappcore.h"
#include "testcaseregistry.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

namespace {

// A schema that cannot be created.
class BrokenSchema : public IMigration
{
public:
    // This name ends up in the failure text that failedMigrationStopsTheStart compares in full.
    QString name() const override { return QStringLiteral("BrokenSchema"); }
    bool up(const QSqlDatabase &) override { return false; }
    bool down(const QSqlDatabase &) override { return true; }
};

// Records which of the core's starters ran, in order, and starts nothing.
class StarterCore : public AppCore
{
public:
    // Takes the real migrations, so construction goes through as usual and just the three starters
    // below are replaced.
    explicit StarterCore(const QString &dbPath) : AppCore(dbPath, createMigrations(), createCumulativeMigration()) {}
    QStringList started;

protected:
    void runBackSync() override { started << QStringLiteral("backSync"); }
    void runLogService() override { started << QStringLiteral("logService"); }
    void runLocalSync() override { started << QStringLiteral("localSync"); }
};

} // namespace

class TestAppCore_ : public QObject
{
    Q_OBJECT
private:
    QStringList m_messages;

private Q_SLOTS:
    void init()
    {
        m_messages.clear();
        // The handler captures this object, and cleanup replaces it with an empty one. A test that
        // finds m_messages empty knows that no critical message was raised.
        setCriticalMessageHandler([this](const QString &, const QString &text) { m_messages << text; });
    }
    void cleanup()
    {
        setCriticalMessageHandler({});
        // Drops the lambdas set by permissionRequestedWhenUndetermined, one of which refers to a
        // local list of that test.
        PermissionRequester::setPlatform({});
    }

    // The start opens the database, loads the configuration and reports the pool size
    // it found; a small pool is doubled.
    void startLoadsConfigurationAndGrowsThePool()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        const int original = pool->maxThreadCount();
        // From 4 threads the core goes to 8, yet its start line says threads=4, because it logs
        // the size it found.
        pool->setMaxThreadCount(4);
        LogCapture log;
        {
            TestAppCore app({{QStringLiteral("domain"), QStringLiteral("cafe")},
                             {QStringLiteral("terminal"), QStringLiteral("{\"is_packaged\":true}")}});
            QCOMPARE(pool->maxThreadCount(), 8);
            QCOMPARE(app.env().domain.get(), QStringLiteral("cafe"));
            QVERIFY(app.env().terminalConfig.get().is_packaged);
            const auto starts = log.matching(QStringLiteral("[APPCORE] op=start app=package uuid="));
            QCOMPARE(starts.size(), 1);
            // The message opens with a quote mark, so matching() has found the text inside it and
            // not at its very start.
            QVERIFY(starts.first().message.startsWith(QLatin1Char('"')));
            QVERIFY(starts.first().message.contains(QStringLiteral(" threads=4 version_name=")));
            QCOMPARE(starts.first().function, QStringLiteral("AppCore::AppCore"));
            QVERIFY(m_messages.isEmpty());
        }
        // A pool of 7 is large enough already: a second core must leave it at 7 and not make it
        // 14.
        pool->setMaxThreadCount(7);
        { TestAppCore app; }
        QCOMPARE(pool->maxThreadCount(), 7);
        pool->setMaxThreadCount(original);
    }

    void failedMigrationStopsTheStart()
    {
        QStringList migrationMessages;
        // The lambda writes to a local list, so the previous notifier is kept and set again before
        // that list goes out of scope.
        const auto previous = DBService::setFailureNotifier(
            [&](const QString &, const QString &text) { migrationMessages << text; });
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(AppException,
                                 AppCore(dir.filePath(QStringLiteral("point.db")), createMigrations(),
                                         std::make_unique<BrokenSchema>()));
        DBService::setFailureNotifier(previous);
        QCOMPARE(migrationMessages,
                 QStringList{QStringLiteral("Неудалось привести базу данных в актуальное состояние. Миграция BrokenSchema")});
        // The failure is told once, through the migration notifier; the critical message handler
        // must not repeat it.
        QVERIFY(m_messages.isEmpty());
    }

    // A second report of a first synchronisation starts nothing again.
    void runStartsOnce()
    {
        TestAppCore app;
        LogCapture log;
        app.core().run();
        app.core().run();
        // Counted by exact comparison, because the skipped line of the second run() also contains
        // "[APPCORE] op=run" and a search by that text would find both.
        int runs = 0;
        for (const LogCapture::Record &record : log.records())
            runs += record.message == QLatin1String("[APPCORE] op=run") ? 1 : 0;
        QCOMPARE(runs, 1);
        QCOMPARE(log.matching(QStringLiteral("[APPCORE] op=run status=skipped")).size(), 1);
        // The retention service's timer runs from here on.
        QVERIFY(app.core().rotation()->isRunning());
        QCOMPARE(log.matching(QStringLiteral("[ROTATIONDB] op=run")).size(), 1);
        const auto bluetooth = log.matching(QStringLiteral("[APPCORE] op=requestBluetoothPermission result=granted"));
        QCOMPARE(bluetooth.size(), 1);
        QCOMPARE(bluetooth.first().function, QStringLiteral("AppCore::requestBluetoothPermission"));
        QCOMPARE(log.matching(QStringLiteral("[APPCORE] op=requestLocationPermission result=granted")).size(), 1);
    }

    // The peer synchronisation and the log service are started through the
    // core's own starters, the peers first; a login starts the back-office cycle.
    void startersRunInOrder()
    {
        QTemporaryDir dir;
        StarterCore core(dir.filePath(QStringLiteral("point.db")));
        core.run();
        QCOMPARE(core.started, (QStringList{QStringLiteral("localSync"), QStringLiteral("logService")}));
        core.sync();
        QCOMPARE(core.started.last(), QStringLiteral("backSync"));
        // The overridden starter just recorded its name, so the peer synchronisation was never
        // connected.
        QVERIFY(!core.localSync()->isConnected());
    }

    // An undetermined permission is requested; the answer arrives through the event loop.
    void permissionRequestedWhenUndetermined()
    {
        QList<Permission::Kind> requested;
        // The first function reports the status, the second takes the request and answers it:
        // Bluetooth granted, location denied.
        PermissionRequester::setPlatform(
            {[](const Permission &) { return PermissionStatus::Undetermined; },
             [&requested](const Permission &permission, std::function<void(PermissionStatus)> answer) {
                 requested << permission.kind();
                 answer(permission.kind() == Permission::Kind::Bluetooth ? PermissionStatus::Granted
                                                                        : PermissionStatus::Denied);
             }});
        TestAppCore app;
        LogCapture log;
        app.core().run();
        // Checked straight after run(), with no event loop in between: both requests go out during
        // run(), Bluetooth first. Their results are logged later, hence the QTRY_COMPARE below.
        QCOMPARE(requested, (QList<Permission::Kind>{Permission::Kind::Bluetooth, Permission::Kind::Location}));
        QTRY_COMPARE(log.matching(QStringLiteral("[APPCORE] op=requestLocationPermission result=denied")).size(), 1);
        const auto bluetooth = log.matching(QStringLiteral("[APPCORE] op=requestBluetoothPermission result=granted"));
        QCOMPARE(bluetooth.size(), 1);
        // The name of a lambda inside the method shows that the result came through the request's
        // answer. In runStartsOnce the permission is already granted and the method itself logs
        // it.
        QCOMPARE(bluetooth.first().function,
                 QStringLiteral("AppCore::requestBluetoothPermission::<lambda_1>::operator ()"));
    }

    void pushesAreThinned()
    {
        TestAppCore app;
        QSignalSpy pushes(&app.core(), &IAppCore::push);
        IService *service = app.core().appServices().scanService;
        Q_EMIT service->push(PushFailure, QStringLiteral("Не удалось"));
        Q_EMIT service->push(PushNotice, QStringLiteral("Не удалось"));
        Q_EMIT service->push(PushNotice, QStringLiteral("Не удалось"), true);
        // Three pushes with the same text come out as two: the failure with code 3, then a single
        // notice with code 1.
        QCOMPARE(pushes.count(), 2);
        QCOMPARE(pushes.at(0).at(0).toInt(), 3);
        QCOMPARE(pushes.at(1).at(0).toInt(), 1);

        // The two texts differ only after character 4096. They count as the same push, so one
        // signal is added, and its text is cut to the first 4096 characters.
        const QString longText = QString(4096, QLatin1Char('a'));
        app.core().pushDecimation(0, longText + QStringLiteral("tail-1"), false);
        app.core().pushDecimation(0, longText + QStringLiteral("tail-2"), false);
        QCOMPARE(pushes.count(), 3);
        QCOMPARE(pushes.at(2).at(1).toString(), longText);
    }

    void errorsAndRequestsAreForwarded()
    {
        TestAppCore app;
        QSignalSpy errors(&app.core(), &AppCore::error);
        QSignalSpy requests(&app.core(), &AppCore::request);
        IService *service = app.core().appServices().envService;
        Q_EMIT service->error(QStringLiteral("Ошибка"), QStringLiteral("текст"));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(1).toString(), QStringLiteral("текст"));

        bool answered = false;
        bool answer = false;
        Q_EMIT service->request(QStringLiteral("?"), QStringLiteral("Отправить?"), [&](bool yes) {
            answered = true;
            answer = yes;
        });
        QCOMPARE(requests.count(), 1);
        // The third signal argument is the callback wrapped in a variant; handing it back with
        // true runs the lambda above, which sets both flags.
        app.core().approveRequest(true, requests.first().at(2));
        QVERIFY(answered);
        QVERIFY(answer);
        // A variant that holds no callback, and then one that holds an empty callback:
        // approveRequest must return from both without throwing.
        app.core().approveRequest(true, QVariant(QStringLiteral("not a callback")));
        app.core().approveRequest(true, QVariant::fromValue(RequestCallback()));
    }

    // An answer that fails (an approved update whose installer cannot be
    // written) reaches the user as a failure and never leaves approveRequest.
    void aFailedAnswerIsToldNotThrown()
    {
        TestAppCore app;
        QSignalSpy requests(&app.core(), &AppCore::request);
        QSignalSpy pushes(&app.core(), &AppCore::push);
        // The callback throws in place of a real installer. The exception passes through
        // approveRequest, which has to turn it into one push with the failure code and the
        // exception's text.
        Q_EMIT app.core().updater()->request(QStringLiteral("Доступно обновление"), QStringLiteral("?"), [](bool) {
            throw UpdaterException(UpdaterException::CannotWrite);
        });
        QCOMPARE(requests.count(), 1);
        try {
            app.core().approveRequest(true, requests.first().at(2));
        } catch (...) {
            QFAIL("the failure left approveRequest");
        }
        QCOMPARE(pushes.count(), 1);
        QCOMPARE(pushes.first().at(0).toInt(), int(PushFailure));
        QCOMPARE(pushes.first().at(1).toString(), QStringLiteral("Невозможно записать файл"));
    }

    void configReloadOnUpdateEnv()
    {
        TestAppCore app;
        app.env().updateAllModels();
        // Lets anything queued by the first update finish before the row is written.
        QCoreApplication::processEvents();
        QSqlQuery insert(app.core().appServices().dbService->database());
        // Written by plain SQL, past the env models, so the new currency reaches env through the
        // updateModel call. The comparison follows at once, which means the reload is done when
        // updateModel returns.
        insert.exec(QStringLiteral("INSERT INTO config (key, value, updated_at) VALUES ('currency', '€', 0)"));
        app.env().updateModel(QStringLiteral("config"));
        QCOMPARE(app.env().currency.get(), QStringLiteral("€"));
    }

    void quitStopsEverything()
    {
        TestAppCore app;
        LogCapture log;
        QMetaObject::invokeMethod(&app.core(), "prepareQuit");
        QCOMPARE(log.matching(QStringLiteral("[APPCORE] op=prepareQuit")).size(), 1);
        // The full list of services is still there after prepareQuit, with no null entry. The
        // number has to be changed whenever a service is added to or removed from all().
        QCOMPARE(app.core().appServices().all().size(), 25);
        QVERIFY(!app.core().appServices().all().contains(nullptr));
    }
};

KV_TEST_GUILESS_MAIN(TestAppCore_)
#include "tst_appcore.moc"
