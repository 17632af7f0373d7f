// The shell's core: its fixed properties and runAction, the one road from the
// screens to an application action, with every outcome of an action.

#include "actions/actionregistry.h"
#include "futurewait.h"
#include "logcapture.h"
#include "shared/textexception.h"
#include "shellfixture.h"
#include "testcaseregistry.h"

#include <QJSEngine>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>
#include <thread>

namespace {

// Stands for the main window's status dialog.
class DialogProbe : public QObject
{
    Q_OBJECT
public:
    // One entry per call, in the order title, body, error flag. The tests compare the whole list
    // or its size, so a dialog shown twice fails them as surely as a missing one.
    QList<QVariantList> shown;
    Q_INVOKABLE void show(const QVariant &title, const QVariant &body, const QVariant &isError)
    {
        shown << QVariantList{title, body, isError};
    }
};

// Runs the behaviour given at registration.
class ProbeAction : public IAction
{
public:
    // The work is moved in at construction but runs only in run(), so building the action has no
    // outcome of its own.
    ProbeAction(const QJsonObject &args, IAppCore *core, const AppEnv *env, const PageServices &services, QObject *root,
                std::function<QFuture<void>()> work)
        : IAction(core, env, services, root), args(args), work(std::move(work))
    {
        // Copied to a static because the core owns the action and deletes it by itself; a test can
        // read the arguments without holding a pointer to it.
        lastArgs = args;
    }
    // If the work throws, the exception leaves run() itself and no future ever exists. That is a
    // different path from a returned future that holds an exception, and the probes cover both.
    QFuture<void> run() override { return work(); }

    QJsonObject args;
    std::function<QFuture<void>()> work;
    static inline QJsonObject lastArgs;
};

// Registers a factory under the name: each runAction with that name builds a new ProbeAction. The
// work is captured by value because the factory stays registered long after this call returns.
void registerProbe(const char *name, std::function<QFuture<void>()> work)
{
    registerAction(name, [work](const QJsonObject &args, IAppCore *core, const AppEnv *env,
                                const PageServices &services, QObject *root) -> IAction * {
        return new ProbeAction(args, core, env, services, root, work);
    });
}

// A future that was started, cancelled and then finished, with no exception stored. The last step
// matters: cancel() alone does not finish a future, so whoever waits for its end would wait on.
QFuture<void> canceledFuture()
{
    QFutureInterface<void> future;
    future.reportStarted();
    future.cancel();
    future.reportFinished();
    return future.future();
}

// Counts the actions the core still owns. A started action is a direct child of the core until its
// deferred deletion is carried out, so 0 means that nothing was left behind.
int actionsOf(const QObject &core)
{
    return int(core.findChildren<IAction *>(QString(), Qt::FindDirectChildrenOnly).size());
}

} // namespace

// The probes are registered once and the script engine serves the whole run, while init() gives
// each test a new shell, window, dialog and list of callback calls.
class TestQmlAppCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        prepareShellTests(settingsDir);
        registerProbe("probe_ok", [] { return QtFuture::makeReadyFuture(); });
        registerProbe("probe_text", [] {
            return QtFuture::makeExceptionalFuture(TextException(QStringLiteral("Нет связи"), QStringLiteral("сервер")));
        });
        // The return type is spelled out because a lambda that only throws would be deduced as
        // returning void, which does not fit the std::function expected here.
        registerProbe("probe_std", []() -> QFuture<void> { throw std::runtime_error("диск полон"); });
        registerProbe("probe_other", []() -> QFuture<void> { throw 42; });
        registerProbe("probe_cancel", [] { return canceledFuture(); });
        registerProbe("probe_pending", [this] {
            // A new interface for every run, since one that has finished cannot be started again.
            // The test keeps this end and decides when and how the action ends.
            pending = QFutureInterface<void>();
            pending.reportStarted();
            return pending.future();
        });
    }

    void init()
    {
        shell = std::make_unique<ShellFixture>();
        callbacks = js.newArray();
        // The callback looks up the global `calls` when it runs, so replacing the array here gives
        // each test an empty list although the engine is shared.
        js.globalObject().setProperty(QStringLiteral("calls"), callbacks);
        callback = js.evaluate(QStringLiteral("(function (m, d) { calls.push([m, d]); })"));
        QVERIFY(callback.isCallable());
        window = std::make_unique<QObject>();
        dialog = new DialogProbe;
        dialog->setParent(window.get());
        // The core is handed only the window, so the dialog can be reached only through the
        // window's children. The probe is therefore parented and named before mainCompleted.
        dialog->setObjectName(QStringLiteral("main.status_dialog"));
        shell->core->mainCompleted(window.get());
    }

    void cleanup()
    {
        // A test may end with the probe_pending action still running; its future is finished here
        // so that none is left open for the next test.
        if (pending.isRunning())
            pending.reportFinished();
        shell.reset();
        window.reset();
    }

    void identityAndVersionsReachTheCore()
    {
        AppEnv &env = shell->env();
        QCOMPARE(env.versionName.get(), QStringLiteral("1.0.3"));
        QCOMPARE(env.versionCode.get(), QStringLiteral("109"));
        QCOMPARE(env.shortAppName.get(), QStringLiteral("pk"));
        QCOMPARE(env.longAppName.get(), QStringLiteral("package"));
        QCOMPARE(shell->core->authPage()->longVersionString(), QStringLiteral("1.0.3-109-stable"));
        QCOMPARE(shell->core->authPage()->shortVersionString(), QStringLiteral("1.0.3"));
    }

    void propertiesAreFixedObjects()
    {
        QmlAppCore &core = *shell->core;
        const QList<std::pair<const char *, QObject *>> expected{
            {"qmlEnv", core.qmlEnv()},           {"env", core.appEnv()},
            {"syncDBService", core.backSync()},  {"localSyncDBService", core.localSync()},
            {"authPage", core.authPage()},       {"orderspage", core.ordersPage()},
            {"settingspage", core.settingsPage()}};
        // QML reads a constant property without expecting a change signal, so the object behind it
        // must stay the same for the core's whole life. Each property is read twice to catch a
        // getter that makes a new object per call.
        for (const auto &[name, object] : expected) {
            const int index = core.metaObject()->indexOfProperty(name);
            QVERIFY2(index >= 0, name);
            const QMetaProperty property = core.metaObject()->property(index);
            QVERIFY(property.isConstant() && !property.isWritable());
            QCOMPARE(property.read(&core).value<QObject *>(), object);
            QCOMPARE(property.read(&core).value<QObject *>(), object);
        }
        const PageServices &services = core.pageServices();
        QCOMPARE(services.userAccessService, core.userAccess());
        QCOMPARE(services.businessAccessService, core.businessAccess());
        QCOMPARE(services.logicService, core.logic());
    }

    void unknownActionIsReportedEverywhere()
    {
        LogCapture log;
        // The name is registered nowhere, yet the failure takes the same road as that of a real
        // action: log line, callback, dialog and deletion.
        shell->core->runAction(QStringLiteral("foo"), {}, callback);

        // The action failed at once: log and callback before runAction returned.
        QCOMPARE(callbacks.property(QStringLiteral("length")).toInt(), 1);
        QCOMPARE(callbacks.property(0).property(0).toString(), QStringLiteral("Неизвестное действие"));
        QCOMPARE(callbacks.property(0).property(1).toString(), QStringLiteral("Внутренняя ошибка приложения"));
        const QList<LogCapture::Record> calls = log.matching(QStringLiteral("[ACTION] name="));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().message, QStringLiteral("[ACTION] name=\"foo\" args=\"{}\""));
        QCOMPARE(calls.first().level, int(LogDebug));
        QCOMPARE(calls.first().file, QStringLiteral("qmlappcore.cpp"));
        const QList<LogCapture::Record> results = log.matching(QStringLiteral("[ACTION_RESULT]"));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first().message,
                 QStringLiteral("[ACTION_RESULT] name=\"foo\" status=error msg=\"Неизвестное действие\" "
                                "desc=\"Внутренняя ошибка приложения\""));
        QCOMPARE(results.first().level, int(LogWarning));

        // The dialog opens one pass later; the action goes with the deferred deletions.
        QVERIFY(dialog->shown.isEmpty());
        // Still 1 here: the action has ended but its deletion is only posted.
        QCOMPARE(actionsOf(*shell->core), 1);
        QCoreApplication::processEvents();
        // processEvents() leaves deferred deletions alone when called outside a running event
        // loop, so they are sent explicitly; without this line the count below would stay at 1.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(dialog->shown, QList<QVariantList>({{QStringLiteral("Неизвестное действие"),
                                                      QStringLiteral("Внутренняя ошибка приложения"), true}}));
        QCOMPARE(actionsOf(*shell->core), 0);
    }

    // A TextException brings its own message and description. A standard exception gets the
    // general message with its what() as the description, and a thrown int, which has no text to
    // offer, leaves the description empty.
    void everyOutcomeIsReported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        QTest::newRow("success") << "probe_ok" << false << QString() << QString();
        QTest::newRow("failure of the family") << "probe_text" << true << "Нет связи" << "сервер";
        QTest::newRow("standard exception") << "probe_std" << true << "Не удалось выполнить действие" << "диск полон";
        QTest::newRow("anything else thrown") << "probe_other" << true << "Не удалось выполнить действие" << "";
        QTest::newRow("cancelled") << "probe_cancel" << true << "Действие отменено" << "";
    }

    void everyOutcomeIsReported()
    {
        QFETCH(QString, name);
        QFETCH(bool, fails);
        QFETCH(QString, message);
        QFETCH(QString, description);

        LogCapture log;
        shell->core->runAction(name, {}, callback);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const QList<LogCapture::Record> results = log.matching(QStringLiteral("[ACTION_RESULT]"));
        QCOMPARE(results.size(), 1);
        QCOMPARE(actionsOf(*shell->core), 0);
        // The callback reports failures only: a success leaves its log line and nothing else.
        if (!fails) {
            QCOMPARE(results.first().message, QStringLiteral("[ACTION_RESULT] name=\"%1\" status=ok").arg(name));
            QCOMPARE(callbacks.property(QStringLiteral("length")).toInt(), 0);
            QVERIFY(dialog->shown.isEmpty());
            return;
        }
        // The three texts go into one arg() call, which replaces all places in a single pass;
        // chained calls would also replace a %1 that came inside a message.
        QCOMPARE(results.first().message, QStringLiteral("[ACTION_RESULT] name=\"%1\" status=error msg=\"%2\" desc=\"%3\"")
                                              .arg(name, message, description));
        QCOMPARE(callbacks.property(QStringLiteral("length")).toInt(), 1);
        QCOMPARE(callbacks.property(0).property(0).toString(), message);
        QCOMPARE(callbacks.property(0).property(1).toString(), description);
        QCOMPARE(dialog->shown.size(), 1);
    }

    void onlyTheLogLineIsCut()
    {
        LogCapture log;
        const QString longText(3000, QLatin1Char('x'));
        // QJsonObject keeps its keys sorted, so "pin" precedes "text" and cutting the end of the
        // line would not remove it. Its value has to be kept out of the log separately from the
        // length limit.
        shell->core->runAction(QStringLiteral("probe_ok"), {{"text", longText}, {"pin", "1234"}});
        QCOMPARE(ProbeAction::lastArgs.value("text").toString(), longText);
        const QString line = log.matching(QStringLiteral("[ACTION] name=")).first().message;
        QVERIFY(line.size() < 1100);
        QVERIFY(!line.contains(QStringLiteral("1234")));
    }

    void withoutTheWindowThereIsNoDialog()
    {
        // Two ways to have no window: none was given, or the one given has since been destroyed.
        // In both the callback still hears of the failure, hence 2 calls at the end.
        shell->core->mainCompleted(nullptr);
        shell->core->runAction(QStringLiteral("probe_text"), {}, callback);
        QCoreApplication::processEvents();
        QVERIFY(dialog->shown.isEmpty());
        shell->core->mainCompleted(window.get());
        // This deletes the dialog too, as the window's child, so from here on only the callback
        // can be checked and `dialog` must not be read.
        window.reset();
        shell->core->runAction(QStringLiteral("probe_text"), {}, callback);
        QCoreApplication::processEvents();
        QCOMPARE(callbacks.property(QStringLiteral("length")).toInt(), 2);
    }

    void lateFailureReachesTheMainThread()
    {
        shell->core->runAction(QStringLiteral("probe_pending"), {}, callback);
        QCOMPARE(actionsOf(*shell->core), 1);
        std::thread worker([this] {
            // reportException() also marks the future as cancelled. The text expected below is the
            // exception's, so a stored exception has to win over the message for a cancelled
            // action.
            pending.reportException(TextException(QStringLiteral("поздно"), QString()));
            pending.reportFinished();
        });
        worker.join();
        // The worker has already been joined, but the result still has to pass through this
        // thread's event loop, which QTRY_COMPARE keeps running.
        QTRY_COMPARE(callbacks.property(QStringLiteral("length")).toInt(), 1);
        QCOMPARE(callbacks.property(0).property(0).toString(), QStringLiteral("поздно"));
        QTRY_COMPARE(dialog->shown.size(), 1);
    }

    void runningActionGoesWithTheCore()
    {
        shell->core->runAction(QStringLiteral("probe_pending"));
        QPointer<IAction> action = shell->core->findChild<IAction *>();
        QVERIFY(action);
        // The future is still unfinished at this point, so only the core's destruction can delete
        // the action. QPointer turns null when that happens, and cleanup() finishes the future
        // with the action already gone.
        shell.reset();
        QVERIFY(!action);
    }

    void languageChangeIsRelayed()
    {
        // The spy counts over both switches: 1 after the first language, 2 after the second, so
        // each change is relayed exactly once.
        QSignalSpy retranslate(shell->core.get(), &QmlAppCore::retranslateUI);
        shell->core->settingsPage()->setLang(QStringLiteral("en_US"));
        QCOMPARE(retranslate.size(), 1);
        shell->core->settingsPage()->setLang(QStringLiteral("ru_RU"));
        QCOMPARE(retranslate.size(), 2);
    }

private:
    QTemporaryDir settingsDir;
    std::unique_ptr<ShellFixture> shell;
    // Declared before the two script values so that it is destroyed after them: they belong to
    // this engine.
    QJSEngine js;
    QJSValue callbacks;
    QJSValue callback;
    std::unique_ptr<QObject> window;
    // Owned by `window`; it dangles once the window is reset, until the next init().
    DialogProbe *dialog = nullptr;
    QFutureInterface<void> pending;
};

KV_TEST_MAIN(TestQmlAppCore)
#include "tst_qmlappcore.moc"
