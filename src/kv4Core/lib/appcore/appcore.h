#pragma once

#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "appcore/iappcore.h"
#include "shared/permission/permission.h"
#include "appcore/pushdecimator.h"
#include "appcore/remoteflowcalls.h"
#include "logic/logicservice.h"
#include "services/crashdump/crashdumpservice.h"
#include "services/db/dbservice.h"
#include "services/devices/acquiringservice.h"
#include "services/devices/cashdrawservice.h"
#include "services/devices/codecheckservice.h"
#include "services/devices/deviceservice.h"
#include "services/devices/docsinboxegaisservice.h"
#include "services/devices/docsinboxmarkingservice.h"
#include "services/devices/fiscalkktservice.h"
#include "services/devices/kktservice.h"
#include "services/devices/orderscreenappservice.h"
#include "services/devices/printservice.h"
#include "services/devices/scaleservice.h"
#include "services/devices/scanservice.h"
#include "services/env/envservice.h"
#include "services/kvapi/kvapi.h"
#include "services/kvapi/kvapiservice.h"
#include "services/logs/logservice.h"
#include "services/maxagecheck/maxagecheckservice.h"
#include "services/mathcore/mathcoreservice.h"
#include "services/rotationdb/rotationdbservice.h"
#include "services/remotecontrol/remotecontrolservice.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/localsyncdbservice.h"
#include "services/updater/updateterminalservice.h"
#include "services/useraccess/businessaccessservice.h"
#include "services/useraccess/useraccessservice.h"

#include <QJSValue>
#include <QVariant>

// The composition root of the core: owns the environment, the back-office client
// and every service, builds them in a fixed order, opens and migrates the
// database and loads the configuration on construction, starts the rest once
// after the first finished synchronisation, stops everything when the
// application quits, and runs flows by name.
class AppCore : public IAppCore
{
    Q_OBJECT
public:
    // Throws AppException when the database cannot be brought up to date (after
    // the critical message).
    explicit AppCore(QObject *parent = nullptr);
    // The same over the database file at `dbPath` with the given schema steps.
    AppCore(const QString &dbPath, MigrationList migrations, std::unique_ptr<IMigration> cumulative,
            QObject *parent = nullptr);
    ~AppCore() override;

    AppEnv *appEnv() { return &env; }
    KVAPI *kvApi() { return &api; }
    KVApiService *pointService() { return &kvApiService; }
    const AppServices &appServices() const { return services; }
    LogicService *logic() { return &logicService; }
    BackSyncDBService *backSync() { return &backSyncDBService; }
    LocalSyncDBService *localSync() { return &localSyncDBService; }
    LogService *logs() { return &logService; }
    CrashDumpService *crashDumps() { return &crashDumpService; }
    UserAccessService *userAccess() { return &userAccessService; }
    BusinessAccessService *businessAccess() { return &businessAccessService; }
    UpdateTerminalService *updater() { return &updateTerminalService; }
    MaxAgeCheckService *maxAgeCheck() { return &maxAgeCheckService; }
    RotationDBService *rotation() { return &rotationDBService; }
    // Remote support: never started by the core, only on request.
    RemoteControlService *remoteControl() { return &remoteControlService; }

    // Who asked for a flow: this terminal's staff, or another terminal.
    enum class FlowOrigin { Here, Peer };
    // Takes the flow's place in the one write order of this process now, on
    // the calling thread; it runs when the flows and passes before it are done.
    QFuture<FlowResult> dispatch(const QString &name, const QJsonObject &args, FlowOrigin origin);

Q_SIGNALS:
    void error(QString title, QString message);
    void request(QString title, QString message, std::function<void(bool)> callback);

public Q_SLOTS:
    // Starts the back-office synchronisation (after a login).
    void sync();
    void pushDecimation(int type, QString messasge, bool force);
    // At the application's aboutToQuit: stops every service, ends the requests
    // still under way and waits for the work they set off. The journal's last
    // cycle has run before, while the quit was held back (see eventFilter);
    // after a quit that could not be held back (an exit), the unsent rows stay
    // journalled for the next start.
    void prepareQuit();
    // Starts the services that wait for the first synchronisation; only the first call does.
    void run();
    void approveRequest(bool result, QVariant callback);
    // For the user interface: the flow's result list becomes the callback's arguments.
    void dispatch(QString name, QJsonObject args, QJSValue callback);
    QFuture<FlowResult> dispatch(const QString &name, const QJsonObject &args) override;
    // Has the terminal that runs flows for this one (the master) run a flow;
    // `callback` gets (message, description) of its answer, two empty texts
    // for a success, "Сервер не доступен" when there is nobody to ask, or
    // "Сервер не ответил" when no answer came in time or the connection went.
    void remoteDispatch(QString name, QJsonObject args, QJSValue callback);
    void remoteDispatch(QString name, QJsonObject args);
    // For the service menu: checks the options and hands them to the
    // environment service. A local call, never a flow, so no other terminal
    // can reach it. The callback gets no values when they were applied and
    // (message, description) when they were refused; nothing is then applied.
    void applySecretMenuSettings(QJsonObject values, QJSValue callback);

    // How long a quit waits for the journal's last cycle; 10 s unless set.
    void setQuitTimeLimit(int ms) { m_quitTimeLimitMs = ms; }
    // How long a remote run waits for the master's answer.
    void setRemoteRunTimeout(int ms) { remoteFlowCalls.setTimeout(ms); }

protected:
    // Holds the application's quit back while one last back-office cycle sends
    // the unsent journal, then asks to quit again: when the cycle ends or when
    // the time limit is over, whichever comes first. The event loop keeps
    // running meanwhile, so the cycle needs no loop of its own.
    bool eventFilter(QObject *watched, QEvent *event) override;
    virtual void runBackSync();
    virtual void runLogService();
    virtual void runLocalSync();

private Q_SLOTS:
    // Another terminal asks for a flow: it runs here when it is one that
    // terminals may ask of each other, and `promise` gets its outcome.
    void runRemoteDispatch(QString flowName, QJsonObject args, QSharedPointer<QPromise<FlowResult>> promise);

private:
    void start();
    // Takes the flow's place in the write order; the future carries its result list.
    QFuture<QList<QJSValue>> runFlow(const QString &name, const QJsonObject &args, FlowOrigin origin);
    void connectServices();
    void connectSyncService(ISyncDBService *service);
    void connectPeerSync();
    void requestPermission(const Permission &permission, const char *function, const char *op);
    // Starts the last cycle when there is anything to send; false when not.
    bool startLastCycle();
    void leave();
    // Interrupts the running flow and waits for it; drops the flows not started.
    void stopFlows();
    // Ends the requests still under way, runs what their ends set off here and
    // waits for the pool's work to end.
    void settleWork();

    AppEnv env;
    KVAPI api;
    // First of the services, so that the others' records reach it from their construction on.
    LogService logService;
    KVApiService kvApiService;
    DBService dbService;
    ENVService envService;
    LogicService logicService;
    MathCoreService mathCoreService;
    BusinessAccessService businessAccessService;
    UserAccessService userAccessService;
    CrashDumpService crashDumpService;
    ScanService scanService;
    RemoteControlService remoteControlService;
    Kkt::Service kktService;
    AcquiringService acquiringService;
    OrderScreenAppService orderScreenAppService;
    Printing::PrintService printService;
    DocsInBoxEgaisService docsInBoxEgaisService;
    DocsInBoxMarkingService docsInBoxMarkingService;
    CodeCheckService codeCheckService;
    RotationDBService rotationDBService;
    FiscalKktService fiscalKktService;
    CashdrawService cashdrawService;
    ScaleService scaleService;
    DeviceService deviceService;
    BackSyncDBService backSyncDBService;
    LocalSyncDBService localSyncDBService;
    UpdateTerminalService updateTerminalService;
    MaxAgeCheckService maxAgeCheckService;
    AppServices services;
    PushDecimator pushDecimator;
    RemoteFlowCalls remoteFlowCalls;
    enum class Quitting { No, LastCycle, Leaving };
    Quitting m_quitting = Quitting::No;
    int m_quitTimeLimitMs = 10000;
    bool m_started = false;
    bool m_tearingDown = false;
};
