/*
 * Checks that the local sync facade picks, starts, forwards from and releases one transport
 * according to the sync config in AppEnv. Most cases put a fake transport behind the facade, call
 * `run`, then emit signals on the fake and watch with spies what comes out of the service.
 * Configuration reaches the service through the AppEnv it was built with, so a change set on the
 * env is visible on a live service. The last case goes straight to the transport factory and looks
 * at the real classes.
 */
#include "appcore/appenv.h"
#include "fakelocaltransport.h"
#include "logcapture.h"
#include "services/syncdb/localsyncdbservice.h"
#include "services/syncdb/localsynctransports.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Replaces the whole local sync config with one holding only the type. A service already built on
// this env reacts before the call returns, which is why tests can compare signal counts on the
// very next line.
void setType(AppEnv &env, const QString &type)
{
    env.localSyncConfig.set(LocalSyncConfig(QJsonObject{{"type", type}}));
}

void deliverDeletions()
{
    // deleteLater only posts an event, and a test slot does not return to an event loop midway, so
    // the deletion has to be sent by hand. The null receiver means pending deletions of all
    // objects in this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Locals are destroyed in reverse order, so each test declares the fakes and the env before the
// service that uses them. Slots ending in `_data` supply the rows for the test of the same name.
class TestLocalSyncDBService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Without a document the transport is the WebSocket one: one transport
    // however often `run` is called, given the facade's sending switch, and
    // its connection state is the facade's.
    void startsTheWebSocketTransportOnce()
    {
        FakeLocalTransports transports;
        AppEnv env;
        LocalSyncDBService service(&env, nullptr);
        QVERIFY(service.enable());
        QCOMPARE(service.type(), "websocket");
        QVERIFY(!service.isConnect());

        // Set before `run`, because the value is read back below from the transport that `run`
        // creates.
        service.sendEnabled = false;
        QSignalSpy connected(&service, &ILocalSyncDbService::connectedChanged);
        service.run();
        service.run();
        QCOMPARE(transports.made.size(), 1);
        FakeLocalTransport *transport = transports.last();
        QCOMPARE(transport->type, "websocket");
        // The service is the QObject parent, so a transport still running when the service is
        // destroyed is deleted with it.
        QCOMPARE(transport->parent(), &service);
        // The second `run` is not passed on to the existing transport either.
        QCOMPARE(transport->runs, 1);
        QVERIFY(!transport->sendEnabled);
        QCOMPARE(service.transport(), transport);

        transport->setConnected(true);
        QCOMPARE(connected.size(), 1);
        QVERIFY(service.property("isConnect").toBool());
        service.forceSync();
        QCOMPARE(transport->forcedSyncs, 1);
    }

    // A point secret under 32 characters starts neither transport: the log
    // says why and the facade raises `error`, which the core shows staff in
    // its error dialog; a secret of 32 characters starts the transport.
    void aShortPointSecretStartsNoTransport_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("websocket") << "websocket";
        QTest::newRow("mqtt") << "mqtt";
    }
    void aShortPointSecretStartsNoTransport()
    {
        QFETCH(QString, type);
        QTemporaryDir dir;
        // A default QSettings uses the native format and user scope, so this sends it to the
        // temporary directory. The path is process-wide and has no effect on Windows and macOS,
        // where the native store stays in use.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        // One character below the minimum: 31 is refused here, 32 is accepted further down.
        QSettings().setValue(QStringLiteral("local_sync/secret"), QString(31, QLatin1Char('x')));
        FakeLocalTransports transports;
        AppEnv env;
        setType(env, type);
        LocalSyncDBService service(&env, nullptr);
        QSignalSpy errors(&service, &IService::error);
        LogCapture log;
        service.run();
        QCOMPARE(transports.made.size(), 0);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Синхронизация терминалов отключена"));
        QVERIFY(errors.first().at(1).toString().contains(QStringLiteral("короче 32 символов")));
        QCOMPARE(log.matching("status=refused reason=short-secret min=32").size(), 1);
        // The refusal may be logged, but no record may carry the secret itself.
        for (const LogCapture::Record &record : log.records())
            QVERIFY(!record.message.contains(QString(31, QLatin1Char('x'))));

        // The same service is run again: a refused start leaves nothing behind that blocks a later
        // one, and the error count stays at 1 from the first try.
        QSettings().setValue(QStringLiteral("local_sync/secret"), QString(32, QLatin1Char('x')));
        service.run();
        QCOMPARE(transports.made.size(), 1);
        QCOMPARE(errors.size(), 1);
        // Needed where setPath does not redirect the native store, as the key would otherwise stay
        // in the user's settings for later runs.
        QSettings().remove(QStringLiteral("local_sync/secret"));
    }

    // Only "websocket" and "mqtt", as written, start a transport.
    void choosesTheTransportByExactType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("made");
        // `enabled` and `made` are separate columns because any non-empty type counts as enabled,
        // even one that starts nothing, such as "MQTT" or "udp".
        QTest::newRow("mqtt") << "mqtt" << true << "mqtt";
        QTest::newRow("websocket") << "websocket" << true << "websocket";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("MQTT") << "MQTT" << true << "";
        QTest::newRow("WebSocket") << "WebSocket" << true << "";
        QTest::newRow("other") << "udp" << true << "";
    }
    void choosesTheTransportByExactType()
    {
        QFETCH(QString, type);
        QFETCH(bool, enabled);
        QFETCH(QString, made);
        FakeLocalTransports transports;
        AppEnv env;
        LocalSyncDBService service(&env, nullptr);
        QSignalSpy typeChanged(&service, &LocalSyncDBService::typeChanged);
        QSignalSpy enableChanged(&service, &LocalSyncDBService::enableChanged);
        setType(env, type);
        // The type is "websocket" before any config is set, so setting it again announces nothing;
        // each other row is one change.
        QCOMPARE(typeChanged.size(), type == "websocket" ? 0 : 1);
        // enableChanged accompanies each type change even when the value stays true, as from
        // "websocket" to "mqtt".
        QCOMPARE(enableChanged.size(), typeChanged.size());
        QCOMPARE(service.property("enable").toBool(), enabled);
        QCOMPARE(service.property("type").toString(), type);

        service.run();
        QCOMPARE(transports.made.isEmpty(), made.isEmpty());
        if (!made.isEmpty())
            QCOMPARE(transports.last()->type, made);
        QCOMPARE(service.transport() != nullptr, !made.isEmpty());
        QVERIFY(!service.isConnected());
        // In the rows without a transport, these two calls must get by with none present.
        service.forceSync();
        service.stop();
    }

    // A new type takes effect at the next start after a stop; the old
    // transport is stopped once, cut off and deleted through the event loop.
    void stopReleasesTheTransport()
    {
        FakeLocalTransports transports;
        AppEnv env;
        LocalSyncDBService service(&env, nullptr);
        // Stopping before the first start must be harmless.
        service.stop();
        service.run();
        // QPointer turns null when the object is deleted, which the checks below rely on; a plain
        // pointer would dangle.
        QPointer<FakeLocalTransport> first = transports.last();
        setType(env, "mqtt");
        // Changing the type leaves the running transport in place.
        QCOMPARE(service.transport(), first.data());

        service.stop();
        service.stop();
        QCOMPARE(first->stops, 1);
        QVERIFY(!service.transport());
        QSignalSpy synced(&service, &ISyncDBService::tableSynced);
        // The old transport is still alive here, so only a cut connection keeps its signal from
        // the facade.
        Q_EMIT first->tableSynced("order");
        QVERIFY(synced.isEmpty());
        QVERIFY(first);
        deliverDeletions();
        QVERIFY(!first);

        service.run();
        QCOMPARE(transports.made.size(), 2);
        QCOMPARE(transports.last()->type, "mqtt");
        Q_EMIT transports.last()->tableSynced("order");
        // The same spy now counts one, so its earlier silence came from the cut connection and not
        // from the spy.
        QCOMPARE(synced.size(), 1);
    }

    // Every signal of the transport comes out of the facade under its name;
    // the four that only the WebSocket transport has are taken only from it.
    void forwardsTheTransportsSignals_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("websocket") << "websocket";
        QTest::newRow("mqtt") << "mqtt";
    }
    void forwardsTheTransportsSignals()
    {
        QFETCH(QString, type);
        const bool webSocket = type == "websocket";
        FakeLocalTransports transports;
        AppEnv env;
        setType(env, type);
        LocalSyncDBService service(&env, nullptr);
        service.run();
        FakeLocalTransport *transport = transports.last();

        QSignalSpy runFlow(&service, &ILocalSyncDbService::runFlow);
        QSignalSpy flowResult(&service, &ILocalSyncDbService::flowResult);
        QSignalSpy master(&service, &ILocalSyncDbService::masterChanged);
        QSignalSpy error(&service, &IService::error);
        QSignalSpy backSync(&service, &ILocalSyncDbService::needBackSync);
        QSignalSpy kkt(&service, &ILocalSyncDbService::kktTasksAssigned);
        QSignalSpy printer(&service, &ILocalSyncDbService::printerTasksAssigned);
        QSignalSpy envEntity(&service, &ISyncDBService::updateEnvEntity);
        QSignalSpy first(&service, &ISyncDBService::firstSyncFinished);
        QSignalSpy synced(&service, &ISyncDBService::tableSynced);
        QSignalSpy syncing(&service, &ISyncDBService::tableSyncing);
        QSignalSpy finished(&service, &ISyncDBService::syncFinished);

        auto promise = QSharedPointer<QPromise<FlowResult>>::create();
        Q_EMIT transport->runFlow("order_status", QJsonObject{{"uuid", "o-1"}}, promise);
        Q_EMIT transport->flowResult(QJsonObject{{"status", "ok"}});
        Q_EMIT transport->masterChanged(true);
        // This one changes its name on the way: connectionError leaves the facade as `error`, with
        // both arguments in order.
        Q_EMIT transport->connectionError("Порт занят", "3000");
        Q_EMIT transport->needBackSync(QJsonObject{{"order", QJsonArray()}});
        Q_EMIT transport->kktTasksAssigned({KktTask()});
        Q_EMIT transport->printerTasksAssigned({PrinterTask(), PrinterTask()});
        Q_EMIT transport->updateEnvEntity("shift");
        Q_EMIT transport->firstSyncFinished();
        Q_EMIT transport->tableSynced("order");
        Q_EMIT transport->tableSyncing("order");
        Q_EMIT transport->syncFinished();

        QCOMPARE(runFlow.size(), webSocket ? 1 : 0);
        // With mqtt these spies are empty, so `first()` may only be read in the WebSocket case.
        if (webSocket) {
            QCOMPARE(runFlow.first().at(0).toString(), "order_status");
            // Shared pointers compare by address: the receiver gets the very promise that was
            // sent, so a result it sets reaches whoever asked.
            QCOMPARE(runFlow.first().at(2).value<QSharedPointer<QPromise<FlowResult>>>(), promise);
            QCOMPARE(error.first(), QVariantList({"Порт занят", "3000"}));
        }
        QCOMPARE(flowResult.size(), webSocket ? 1 : 0);
        QCOMPARE(master.size(), webSocket ? 1 : 0);
        QCOMPARE(error.size(), webSocket ? 1 : 0);
        QCOMPARE(backSync.size(), 1);
        QVERIFY(backSync.first().at(0).toJsonObject().contains("order"));
        QCOMPARE(kkt.first().at(0).value<QList<KktTask>>().size(), 1);
        QCOMPARE(printer.first().at(0).value<QList<PrinterTask>>().size(), 2);
        QCOMPARE(envEntity.first().at(0).toString(), "shift");
        QCOMPARE(first.size(), 1);
        QCOMPARE(synced.first().at(0).toString(), "order");
        QCOMPARE(syncing.first().at(0).toString(), "order");
        QCOMPARE(finished.size(), 1);
    }

    // The device list holds the point's other terminals; heartbeats and
    // disconnections reach it before the set of online terminals is
    // announced, and it keeps its rows when the transport stops.
    void keepsTheDeviceList()
    {
        FakeLocalTransports transports;
        AppEnv env;
        LocalSyncDBService service(&env, nullptr);
        const QByteArray terminals =
            R"([{"terminal_user_id":3,"type":"package","name":"Сборка"},)"
            R"({"terminal_user_id":7,"type":"kitchen","name":"Кухня"},{"type":"queue","name":"Очередь"}])";
        env.pointTerminalConfig.set(PointTerminalConfig(QJsonDocument::fromJson(terminals).array()));
        TermianlConfig own = env.terminalConfig.get();
        // The own id is set after the terminal list, so the model must drop its own row on this
        // later change too: three terminals less user 3 leaves two.
        own.user_id = 3;
        env.terminalConfig.set(own);

        LocalDeviceModel *devices = service.property("deviceModel").value<LocalDeviceModel *>();
        QCOMPARE(devices, service.deviceModel());
        QCOMPARE(devices->rowCount(), 2);
        QCOMPARE(devices->index(0).data(LocalDeviceModel::NameRole).toString(), "Кухня");
        // The queue entry has no terminal_user_id, which the model reports as -1.
        QCOMPARE(devices->index(1).data(LocalDeviceModel::TerminalUserIdRole).toInt(), -1);
        QVERIFY(service.onlineTerminalUserIds().isEmpty());

        service.run();
        QSignalSpy online(&service, &LocalSyncDBService::onlineTerminalsChanged);
        // User 7 is already listed as the kitchen, so the heartbeat marks that row online and adds
        // none.
        Q_EMIT transports.last()->heartbitDevice(reportedDevice("kt-7", "kt-7", "terminal", 7));
        QCOMPARE(online.size(), 1);
        QCOMPARE(online.last().at(0).value<QSet<int>>(), QSet<int>({7}));
        QCOMPARE(devices->rowCount(), 2);
        // User 9 is not in the configured list, so this heartbeat adds a third row.
        Q_EMIT transports.last()->heartbitDevice(reportedDevice("wt-9", "wt-9", "terminal", 9));
        QCOMPARE(online.last().at(0).value<QSet<int>>(), QSet<int>({7, 9}));
        // Disconnection is reported by device id, yet it is user 7 that leaves the online set.
        Q_EMIT transports.last()->deviceDisconnected("kt-7");
        QCOMPARE(online.last().at(0).value<QSet<int>>(), QSet<int>({9}));

        service.stop();
        // Kitchen, queue and the reported user 9: going offline did not remove the kitchen row,
        // and stopping cleared neither the rows nor the online set.
        QCOMPARE(devices->rowCount(), 3);
        QCOMPARE(service.onlineTerminalUserIds(), QSet<int>({9}));
    }

    // The built-in transports: the WebSocket peer and the broker client.
    void makesTheBuiltInTransports_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("className");
        QTest::newRow("websocket") << "websocket" << QByteArray("WebSocketPeer");
        QTest::newRow("mqtt") << "mqtt" << QByteArray("MqttSyncDBService");
        // An unknown type yields a null transport, which the test turns into an empty class name.
        QTest::newRow("other") << "udp" << QByteArray();
    }
    void makesTheBuiltInTransports()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, className);
        AppEnv env;
        // Declared after the env, so it is destroyed first and takes the transport with it while
        // the env still exists.
        QObject parent;
        ILocalSyncDbService *transport = makeLocalSyncTransport(type, &env, nullptr, &parent);
        QCOMPARE(transport ? QByteArray(transport->metaObject()->className()) : QByteArray(), className);
        if (transport)
            QCOMPARE(transport->parent(), &parent);
    }
};

// The moc include that follows is required because a class with Q_OBJECT is defined in a .cpp.
KV_TEST_GUILESS_MAIN(TestLocalSyncDBService)
#include "tst_localsyncdbservice.moc"
