#include "appcore.h"

#include "appcore/flowarguments.h"
#include "appcore/flowfactory.h"
#include "shared/permission/permissionrequester.h"
#include "appcore/remoteflows.h"
#include "services/env/servicemenusettings.h"
#include "services/kvapi/asynchttprequest.h"
#include "services/logs/logwriter.h"
#include "services/syncdb/shared/refusaltally.h"
#include "shared/dbpaths.h"
#include "shared/futurerelay.h"
#include "shared/forcedexit.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"
#include "shared/writeorder/writeorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace {

constexpr int PushWindowSeconds = 300;
constexpr int MinPoolThreads = 6;
constexpr qsizetype MaxPushLength = 4096;
// A quit serves the steps of the requests it ends, and waits for the pool, at
// most this long; it stops once nothing has come for QuietRounds rounds of
// QuietRoundMs.
constexpr int SettleLimitMs = 5000;
constexpr int QuietRounds = 5;
constexpr unsigned long QuietRoundMs = 20;
// How long the teardown waits for the flow still running once it is interrupted.
constexpr int StopLimitMs = 10000;

// Opens the logs database, beside the point database at `dbPath`; a failure is
// logged, and the terminal works on without it.
void startLogs(LogWriter *writer, const QString &dbPath)
{
    try {
        writer->start(QFileInfo(dbPath).dir().filePath(QStringLiteral("logs.db")));
    } catch (const AppException &e) {
        KV_LOG(LogCritical, "AppCore::start", "[APPCORE] op=startLogs status=error msg=" << e.text()
                                                                                           << " desc=" << e.description());
    }
}

// Makes the flow `name`, runs it and waits for its work, all in the calling
// work's turn: what it reads and writes is read and written in its place in
// the write order. A wait for the work's end (an answer of the back office, a
// step of the main thread) is taken away from the turn.
QList<QJSValue> runInTurn(AppEnv *environment, const AppServices &flowServices, const QString &name,
                          const QJsonObject &args, bool askedByPeer)
{
    const std::unique_ptr<IFlow> flow(FlowFactory::create(name, environment, flowServices, args));
    flow->setAskedByPeer(askedByPeer);
    QFuture<QList<QJSValue>> ran;
    if (flow->startsOnMainThread()) {
        WriteOrder::onMainThread([&flow, &ran] { ran = flow->run(); });
    } else {
        ran = flow->run();
        // A flow run on the order's thread has read and written all it does
        // when `run` returns (its waits are taken away from its turn inside
        // it): a result still to come is a body running elsewhere, outside
        // the order, where the flows after it do not see its writes.
        if (!ran.isFinished()) {
            KV_LOG(LogCritical, "AppCore::runFlow", "[FLOW] name=" << name << " status=off-turn");
            Q_ASSERT_X(false, "AppCore::runFlow", "a flow's body runs outside its turn");
        }
    }
    WriteOrder::awaitAway(ran);
    ran.waitForFinished(); // rethrows what the flow's work threw
    if (ran.isCanceled() || ran.resultCount() == 0)
        throw AppException(); // cancelled: no result to hand on
    return ran.result();
}

} // namespace

AppCore::AppCore(QObject *parent) : AppCore(pointDbPath(), createMigrations(), createCumulativeMigration(), parent) {}

AppCore::AppCore(const QString &dbPath, MigrationList migrations, std::unique_ptr<IMigration> cumulative,
                 QObject *parent)
    : IAppCore(parent), logService(&api, &env, this), kvApiService(&env, &api, this), dbService(dbPath, std::move(migrations), std::move(cumulative), this),
      envService(&env, this), logicService(&env), mathCoreService(&env, &logicService),
      businessAccessService(&env, &logicService), userAccessService(&env), crashDumpService(&env, &api),
      remoteControlService(&env, this), acquiringService(this),
      codeCheckService(&env), rotationDBService(&env, this), cashdrawService(this), backSyncDBService(&api, &env, this),
      localSyncDBService(&env, &logicService, this), updateTerminalService(&env, this),
      maxAgeCheckService(&env, this), pushDecimator(PushWindowSeconds), remoteFlowCalls(&localSyncDBService)
{
    services.dbService = &dbService;
    services.envService = &envService;
    services.backSyncDBService = &backSyncDBService;
    services.kktService = &kktService;
    services.printService = &printService;
    services.cashdrawService = &cashdrawService;
    services.fiscalKktService = &fiscalKktService;
    services.codeCheckService = &codeCheckService;
    services.rotationDBService = &rotationDBService;
    services.logService = &logService;
    services.pointService = &kvApiService;
    services.mathCoreService = &mathCoreService;
    services.businessAccessService = &businessAccessService;
    services.userAccessService = &userAccessService;
    services.crashDumpService = &crashDumpService;
    services.scanService = &scanService;
    services.scaleService = &scaleService;
    services.acquiringService = &acquiringService;
    services.logicService = &logicService;
    services.docsInBoxEgaisService = &docsInBoxEgaisService;
    services.docsInBoxMarkingService = &docsInBoxMarkingService;
    services.orderScreenAppService = &orderScreenAppService;
    services.updateTerminalService = &updateTerminalService;
    services.localSyncDBService = &localSyncDBService;
    services.maxAgeCheckService = &maxAgeCheckService;
    // The count of wrong PINs lives beside the point database, so a restart keeps it.
    userAccessService.pinAttempts().open(QFileInfo(dbPath).dir().filePath(QStringLiteral("pin-attempts")));
    start();
    connectServices();
}

AppCore::~AppCore()
{
    // The services' destructors may still turn the event loop: a first
    // synchronisation reported then starts nothing on services half torn down.
    m_tearingDown = true;
    stopFlows();
    settleWork();
}

void AppCore::stopFlows()
{
    // Flows asked for but not started would meet the services torn down: they
    // are dropped (their callers see them cancelled). The one running is
    // interrupted (its statement, its wait for the write lock, its network
    // calls and its waits away from its turn end) and waited for while this
    // thread serves the steps its end sets off; nothing it reaches is
    // destroyed before it has ended. A flow that ignores the interruption past
    // the bound ends the process here rather than meet freed services.
    const bool serve = QCoreApplication::instance() && !QCoreApplication::closingDown();
    const bool ended = WriteOrder::instance().stop(StopLimitMs, [serve] {
        AsyncHttpRequest::abortAll();
        if (serve)
            QCoreApplication::sendPostedEvents();
    });
    if (ended)
        return;
    forcedExit("AppCore::stopFlows",
               QStringLiteral("[APPCORE] op=quit status=forced writeorder=running waited_ms=%1 msg=a flow did not "
                              "end after its interruption; the process ends without its teardown")
                   .arg(StopLimitMs));
}

void AppCore::settleWork()
{
    // Every request still under way ends now, and the steps its end sets off
    // on this thread run now, while the services they touch exist, not later
    // when the event loop is torn down with the steps still queued. Work on
    // the pool ends too (it may need such a step first): the services'
    // destructors come after. A step may pass through another thread, or ask
    // anew (that request is ended in turn): the queue is served until nothing
    // has come for a few rounds.
    // Deleted by the application object's own teardown, the core finds the
    // event loop gone and the pool already waited for and deleted: there is
    // nothing left to serve, and nothing to touch.
    if (!QCoreApplication::instance() || QCoreApplication::closingDown())
        return;
    QDeadlineTimer limit(SettleLimitMs);
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!pool)
        return;
    bool busy = false;
    int quietRounds = 0;
    while (quietRounds < QuietRounds) {
        const bool ended = AsyncHttpRequest::abortAll() > 0;
        QCoreApplication::sendPostedEvents();
        const bool idle = WriteOrder::instance().waitForDone(QuietRoundMs) && pool->waitForDone(QuietRoundMs);
        if (!ended && idle) {
            if (!busy)
                break; // nothing was under way
            ++quietRounds;
            QThread::msleep(QuietRoundMs);
            QCoreApplication::sendPostedEvents();
            continue;
        }
        busy = true;
        quietRounds = 0;
        if (limit.hasExpired()) {
            KV_LOG(LogWarning, "AppCore::settleWork",
                   "[APPCORE] op=quit status=busy requests=" << AsyncHttpRequest::openCount()
                                                             << " tasks=" << pool->activeThreadCount());
            return;
        }
    }
}

void AppCore::start()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    if (threads < MinPoolThreads)
        pool->setMaxThreadCount(2 * threads);

    dbService.run();
    startLogs(logService.writer(), dbService.database().databaseName());
    crashDumpService.watch();
    envService.run();
    userAccessService.run();
    businessAccessService.run();

    const QString record = QStringLiteral("[APPCORE] op=start app=") + QStringLiteral("package")
                           + QStringLiteral(" uuid=") + env.uuid.get() + QStringLiteral(" threads=")
                           + QString::number(threads) + QStringLiteral(" version_name=") + env.versionName.get()
                           + QStringLiteral(" version_code=") + env.versionCode.get();
    KV_LOG(LogDebug, "AppCore::AppCore", record);
}

void AppCore::connectServices()
{
    // A successful sign-in starts the back-office synchronisation.
    connect(&kvApiService, &IPointService::logged, this, &AppCore::sync);
    connect(&env, &AppEnv::updateEnv, &envService, &ENVService::run);
    connectSyncService(&backSyncDBService);
    connectSyncService(&localSyncDBService);
    connectPeerSync();
    connect(&env, &AppEnv::updateEnvEntity, &envService, &ENVService::updateEnvEntities);
    connect(&env, &AppEnv::staffNotice, this, [this](const QString &text) { pushDecimation(PushNotice, text, false); });
    for (IService *service : services.all()) {
        connect(service, &IService::error, this, &AppCore::error);
        connect(service, &IService::push, this, &AppCore::pushDecimation);
        connect(service, &IService::request, this, &AppCore::request);
    }
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &AppCore::prepareQuit);
        app->installEventFilter(this);
    }
    connect(&acquiringService, &AcquiringService::print, &printService, &Printing::PrintService::printAcquiringSlip);
}

void AppCore::connectSyncService(ISyncDBService *service)
{
    // The core starts its remaining services before the models reload.
    connect(service, &ISyncDBService::firstSyncFinished, this, &AppCore::run);
    connect(service, &ISyncDBService::firstSyncFinished, &env, &AppEnv::updateAllModels);
    connect(service, &ISyncDBService::tableSynced, &env, &AppEnv::updateModel);
    connect(service, &ISyncDBService::updateEnvEntity, &envService, &ENVService::updateEnvEntities);
}

void AppCore::connectPeerSync()
{
    // What the master hears from its peers goes on to the back office too.
    connect(&localSyncDBService, &ILocalSyncDbService::needBackSync, &backSyncDBService,
            &BackSyncDBService::insertBackSync);
    connect(&localSyncDBService, &ILocalSyncDbService::runFlow, this, &AppCore::runRemoteDispatch);
    connect(&localSyncDBService, &ILocalSyncDbService::kktTasksAssigned, &kktService, &Kkt::Service::onTasksAssigned);
    connect(&localSyncDBService, &ILocalSyncDbService::printerTasksAssigned, &printService,
            &Printing::PrintService::onTasksAssigned);
    connect(&localSyncDBService, &LocalSyncDBService::onlineTerminalsChanged, &kktService,
            &Kkt::Service::setOnlineTerminals);
    connect(&localSyncDBService, &LocalSyncDBService::onlineTerminalsChanged, &printService,
            &Printing::PrintService::setOnlineTerminals);
}

void AppCore::sync()
{
    KV_LOG(LogDebug, "AppCore::sync", "[APPCORE] op=sync");
    runBackSync();
}

void AppCore::runBackSync()
{
    backSyncDBService.run();
}

void AppCore::runLogService()
{
    logService.run();
}

void AppCore::runLocalSync()
{
    localSyncDBService.run();
}

void AppCore::run()
{
    if (m_started || m_tearingDown) {
        KV_LOG(LogDebug, "AppCore::run",
               "[APPCORE] op=run status=skipped reason=" << (m_tearingDown ? "closing" : "already-started"));
        return;
    }
    m_started = true;
    KV_LOG(LogDebug, "AppCore::run", "[APPCORE] op=run");
    runLocalSync();
    runLogService();
    envService.run();
    kvApiService.run();
    rotationDBService.run();
    crashDumpService.run();
    orderScreenAppService.run();
    deviceService.run();
    kktService.run();
    codeCheckService.run();
    cashdrawService.run();
    printService.run();
    acquiringService.run();
    scanService.run();
    scaleService.run();
    docsInBoxEgaisService.run();
    docsInBoxMarkingService.run();
    updateTerminalService.run();
    requestPermission(Permission::bluetooth(), "AppCore::requestBluetoothPermission", "requestBluetoothPermission");
    requestPermission(Permission::location(Permission::Accuracy::Precise, Permission::Availability::WhenInUse),
                      "AppCore::requestLocationPermission", "requestLocationPermission");
    maxAgeCheckService.run();
}

void AppCore::requestPermission(const Permission &permission, const char *function, const char *op)
{
    const PermissionStatus status = PermissionRequester::checkPermission(permission);
    if (status != PermissionStatus::Undetermined) {
        const char *result = status == PermissionStatus::Granted ? "granted" : "denied";
        KV_LOG(LogDebug, function, "[APPCORE] op=" << op << " result=" << result);
        return;
    }
    const QByteArray callbackFunction = QByteArray(function) + "::<lambda_1>::operator ()";
    PermissionRequester::requestPermission(permission, this, [callbackFunction, op](PermissionStatus answer) {
        const char *result = answer == PermissionStatus::Granted ? "granted" : "denied";
        KV_LOG(LogDebug, callbackFunction.constData(), "[APPCORE] op=" << op << " result=" << result);
    });
}

void AppCore::prepareQuit()
{
    KV_LOG(LogDebug, "AppCore::prepareQuit", "[APPCORE] op=prepareQuit");
    m_quitting = Quitting::Leaving;
    // What the ended requests set off may report a first synchronisation:
    // it starts nothing any more.
    m_tearingDown = true;
    for (IService *service : services.all())
        service->stop();
    settleWork();
}

bool AppCore::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || m_quitting == Quitting::Leaving)
        return false;
    if (m_quitting == Quitting::No && !startLastCycle()) {
        m_quitting = Quitting::Leaving;
        return false;
    }
    return true;
}

bool AppCore::startLastCycle()
{
    const int unsent = env.syncModel.rowCount();
    if (unsent == 0 || !env.isOnline.get())
        return false;
    KV_LOG(LogDebug, "AppCore::startLastCycle", "[APPCORE] op=quit status=held unsent=" << unsent);
    m_quitting = Quitting::LastCycle;
    localSyncDBService.stop();
    // The last cycle reports to nobody: the application is going away.
    disconnect(&backSyncDBService, nullptr, nullptr, nullptr);
    QFuture<void> cycle = backSyncDBService.lastCycle();
    FutureRelay::whenFinished(this, cycle, [this](const QFuture<void> &) { leave(); });
    QTimer::singleShot(m_quitTimeLimitMs, this, [this] { leave(); });
    return true;
}

void AppCore::leave()
{
    if (m_quitting != Quitting::LastCycle)
        return;
    m_quitting = Quitting::Leaving;
    KV_LOG(LogDebug, "AppCore::leave", "[APPCORE] op=quit status=leaving unsent=" << env.syncModel.rowCount());
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
}

void AppCore::pushDecimation(int type, QString messasge, bool force)
{
    const QString text = messasge.size() > MaxPushLength ? messasge.left(MaxPushLength) : messasge;
    if (!force && pushDecimator.suppress(text))
        return;
    Q_EMIT push(type, text);
}

void AppCore::approveRequest(bool result, QVariant callback)
{
    if (!callback.canConvert<RequestCallback>())
        return;
    const RequestCallback answer = callback.value<RequestCallback>();
    if (!answer)
        return;
    // The user interface answers here: a failure of the answer (an update whose
    // installer cannot be written) is told to the user, never thrown at it.
    try {
        answer(result);
    } catch (const AppException &e) {
        KV_LOG(LogWarning, "AppCore::approveRequest",
               "[APPCORE] op=approveRequest status=error msg=" << e.text() << " desc=" << e.description());
        pushDecimation(PushFailure, e.text(), true);
    }
}

QFuture<QList<QJSValue>> AppCore::runFlow(const QString &name, const QJsonObject &args, FlowOrigin origin)
{
    // The flow takes its place in the write order now, on the dispatching
    // thread: it is made, run and let go in its turn, so it reads the selection
    // and the shifts as every flow dispatched before it left them, and it lives
    // until its own work has ended, whatever becomes of the caller's chain.
    AppEnv *environment = &env;
    const AppServices flowServices = services;
    return WriteOrder::instance().submit([environment, flowServices, name, args, origin] {
        try {
            return runInTurn(environment, flowServices, name, args, origin == FlowOrigin::Peer);
        } catch (...) {
            // A flow that has committed is answered by its commit: what failed
            // after it (its turn given up at a quit, a later step) changes
            // nothing stored, and a caller told "failed" would do it again.
            if (!WriteOrder::hasCommitted())
                throw;
            KV_LOG(LogWarning, "AppCore::runFlow", "[FLOW] name=" << name << " status=committed step=failed");
            return QList<QJSValue>();
        }
    });
}

QFuture<FlowResult> AppCore::dispatch(const QString &name, const QJsonObject &args)
{
    return dispatch(name, args, FlowOrigin::Here);
}

QFuture<FlowResult> AppCore::dispatch(const QString &name, const QJsonObject &args, FlowOrigin origin)
{
    // A run a peer asked for is logged as such (runRemoteDispatch), and one
    // that fails is counted with the other refusals of what peers send.
    const bool byPeer = origin == FlowOrigin::Peer;
    if (!byPeer)
        KV_LOG(LogDebug, "AppCore::dispatch", "[FLOW] name=" << name << " args=" << loggedFlowArguments(args));
    // The flow's work may be finishing already: the step is attached through the relay.
    return FutureRelay::after(runFlow(name, args, origin), [name, byPeer](QFuture<QList<QJSValue>> ran) {
        return ran.then([name, byPeer](const QList<QJSValue> &values) {
            const FlowResult result(values);
            if (result.isError()) {
                if (byPeer)
                    RefusalTally::memberMessages().count(
                        QStringLiteral("run-failed"),
                        (name + QStringLiteral(": ") + result.message() + QStringLiteral(" ") + result.description()).left(160));
                else
                    KV_LOG(LogWarning, "AppCore::dispatch::<lambda_1>::operator ()",
                           "[FLOW_RESULT] name=" << name << " status=error msg=" << result.message()
                                                 << " desc=" << result.description());
                throw TextException(result.message(), result.description());
            }
            if (!byPeer)
                KV_LOG(LogDebug, "AppCore::dispatch::<lambda_1>::operator ()", "[FLOW_RESULT] name=" << name << " status=ok");
            return result;
        });
    });
}

namespace {

// Hands an unfinished promise its outcome through `store` and finishes it; a
// promise already finished or given up stays as it is.
template <typename Store>
void settle(const QSharedPointer<QPromise<FlowResult>> &promise, Store store)
{
    const QFuture<FlowResult> future = promise->future();
    if (future.isFinished() || future.isCanceled())
        return;
    store(*promise);
    promise->finish();
}

void fail(const QSharedPointer<QPromise<FlowResult>> &promise, const AppException &failure)
{
    settle(promise, [&failure](QPromise<FlowResult> &open) { open.setException(failure); });
}

} // namespace

void AppCore::runRemoteDispatch(QString flowName, QJsonObject args, QSharedPointer<QPromise<FlowResult>> promise)
{
    promise->start();
    if (!isRemoteFlowAllowed(flowName)) {
        // Asked by a point's terminal, any number of times: counted with the other refusals.
        RefusalTally::memberMessages().count(QStringLiteral("run-refused"), flowName.left(64));
        fail(promise, TextException(tr("Действие недоступно"),
                                    tr("Эту операцию нельзя выполнить по запросу другого терминала")));
        return;
    }
    FutureRelay::after(dispatch(flowName, args, FlowOrigin::Peer), [promise, flowName, args](QFuture<FlowResult> ran) {
        return ran
            .then(QtFuture::Launch::Sync, [promise, flowName, args](const FlowResult &result) {
                // Only a run that went through is logged on its own.
                KV_LOG(LogDebug, "AppCore::runRemoteDispatch",
                       "[FLOW][REMOTE][RUN] name=" << flowName << " status=ok args=" << maskedFlowArguments(args));
                settle(promise, [&result](QPromise<FlowResult> &open) { open.addResult(result); });
            })
            .onFailed([promise](const AppException &failure) { fail(promise, failure); })
            // Whatever else ended the flow still ends the promise, so the asking
            // terminal hears back.
            .onFailed([promise] { fail(promise, AppException()); });
    });
}

namespace {

// A run asked of the master acts on the order this terminal has selected: a
// flow that names its order by "order_uuid" is sent it unless it names one.
QJsonObject namingOwnOrder(const QString &name, QJsonObject args, const QString &selected)
{
    if (selected.isEmpty() || args.contains(QLatin1String("order_uuid")))
        return args;
    for (const FlowKey &key : FlowFactory::registry().value(name).keys)
        if (key.names == FlowKey::Names::Order && qstrcmp(key.name, "order_uuid") == 0)
            args.insert(QStringLiteral("order_uuid"), selected);
    return args;
}

} // namespace

void AppCore::remoteDispatch(QString name, QJsonObject args, QJSValue callback)
{
    args = namingOwnOrder(name, std::move(args), env.selectedOrder.get({}).uuidValue());
    const QString requestId = localSyncDBService.isConnected() ? localSyncDBService.sendRunFlow(name, args) : QString();
    if (requestId.isEmpty()) {
        KV_LOG(LogWarning, "AppCore::remoteDispatch", "[FLOW][REMOTE] name=" << name << " status=error msg=disconnected");
        callback.call({tr("Сервер не доступен"), tr("Попробуйте в другой раз")});
        return;
    }
    KV_LOG(LogDebug, "AppCore::remoteDispatch",
           "[FLOW][REMOTE] name=" << name << " status=run args=" << maskedFlowArguments(args));
    // The answer to this request only: another call's answer may come first.
    remoteFlowCalls.await(requestId, name, [callback](const QString &message, const QString &description) mutable {
        callback.call({message, description});
    });
}

void AppCore::remoteDispatch(QString name, QJsonObject args)
{
    remoteDispatch(std::move(name), std::move(args), QJSValue());
}

void AppCore::dispatch(QString name, QJsonObject args, QJSValue callback)
{
    KV_LOG(LogDebug, "AppCore::dispatch", "[FLOW] name=" << name << " args=" << loggedFlowArguments(args));
    FutureRelay::on(this, runFlow(name, args, FlowOrigin::Here), [name, callback](QFuture<QList<QJSValue>> ran) {
        return ran.then([name, callback](const QList<QJSValue> &values) mutable {
            // The callback gets the list as it is; the record says what it holds.
            const FlowResult result(values);
            if (result.isError())
                KV_LOG(LogWarning, "AppCore::dispatch::<lambda_1>::operator ()",
                       "[FLOW_RESULT] name=" << name << " status=error msg=" << result.message()
                                             << " desc=" << result.description());
            else
                KV_LOG(LogDebug, "AppCore::dispatch::<lambda_1>::operator ()", "[FLOW_RESULT] name=" << name << " status=ok");
            callback.call(values);
        });
    });
}

void AppCore::applySecretMenuSettings(QJsonObject values, QJSValue callback)
{
    const QString refusal = ServiceMenuSettings::refusal(values);
    if (!refusal.isEmpty()) {
        KV_LOG(LogWarning, "AppCore::applySecretMenuSettings",
               "[SECRET_MENU] op=apply status=error msg=" << refusal);
        callback.call({QJSValue(tr("Настройки не применены")), QJSValue(refusal)});
        return;
    }
    envService.applySecretMenuSettings(values);
    KV_LOG(LogInfo, "AppCore::applySecretMenuSettings",
           "[SECRET_MENU] op=apply status=ok args="
               << QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)));
    // Weakened transport is worth a warning in every log that is kept.
    if (!env.useHttps.get())
        KV_LOG(LogWarning, "AppCore::applySecretMenuSettings", "[SECRET_MENU] op=https status=off");
    if (env.ignoreSslError.get())
        KV_LOG(LogWarning, "AppCore::applySecretMenuSettings", "[SECRET_MENU] op=ssl-verify status=off");
    callback.call();
}
