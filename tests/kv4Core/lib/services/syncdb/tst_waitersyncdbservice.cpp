/*
 * Exercises WaiterSyncDBService through its signals, its client pointer and the messages a stub
 * server receives. The edition and host handed to build() choose the path: "pk" makes run() do
 * nothing, "wt" with "demodata" finishes without a client, and "wt" with the loopback address
 * creates one. init() must come before build(), which reads the stub's port, and cleanup() takes
 * the objects down in the reverse order of their making. Signals arrive through the event loop, so
 * results are polled with the QTRY macros.
 */
#include "appcore/appenv.h"
#include "services/syncdb/waitersyncdbservice.h"
#include "services/syncdb/websocket/websocketclient.h"
#include "peerterminal.h"
#include "testcaseregistry.h"
#include "websocketserverstub.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

// The waiter edition's synchronisation: demo mode, and a client against a
// WebSocket server on 127.0.0.1.
class TestWaiterSyncDBService : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<WebSocketServerStub> m_server;
    std::unique_ptr<PeerTerminal> m_terminal;
    // Borrowed from m_terminal, so valid only from build() until cleanup() resets the terminal.
    AppEnv *m_env = nullptr;
    std::unique_ptr<WaiterSyncDBService> m_service;

    // A service of the edition `shortName` aimed at `host` (the stub server's port).
    void build(const QString &shortName, const QString &host)
    {
        m_terminal = std::make_unique<PeerTerminal>(QStringLiteral("W1"), shortName);
        m_env = &m_terminal->env();
        // The address is set before the service exists, so it is in place whether it is read on
        // construction or in run().
        m_terminal->pointAt(host, m_server->port());
        m_service = std::make_unique<WaiterSyncDBService>(m_env, m_terminal->logic());
    }

private Q_SLOTS:
    void init() { m_server = std::make_unique<WebSocketServerStub>(); }
    void cleanup()
    {
        // The service was built on the terminal's environment and logic, so it has to go before
        // the terminal.
        m_service.reset();
        m_terminal.reset();
        m_server.reset();
    }

    void outsideTheWaiterEditionRunDoesNothing()
    {
        // The host is the listening stub, so a connection attempt would show up in its sockets.
        build("pk", "127.0.0.1");
        QSignalSpy first(m_service.get(), &WaiterSyncDBService::firstSyncFinished);
        m_service->run();
        QVERIFY(!m_service->client());
        QTest::qWait(700); // a negative check, past the demo's half second: nothing finishes
        QCOMPARE(first.size(), 0);
        QCOMPARE(m_server->sockets().size(), 0);
        QVERIFY(!m_service->isConnected());
    }

    // Demo mode: connected without a network, the synchronisation finished half a second after the start.
    void demoModeFinishesWithoutANetwork()
    {
        build("wt", "demodata");
        QVERIFY(m_service->isConnected());
        // One list shared by both signals records their relative order, which two separate spies
        // would not show.
        QStringList order;
        connect(m_service.get(), &WaiterSyncDBService::firstSyncFinished, this, [&] { order << "first"; });
        connect(m_service.get(), &WaiterSyncDBService::syncFinished, this, [&] { order << "finished"; });
        QElapsedTimer clock;
        clock.start();
        m_service->run();
        QVERIFY(!m_service->client());
        QTRY_COMPARE(order, (QStringList{"first", "finished"}));
        // The 50 ms below half a second are slack: a coarse Qt timer may fire up to 5% early, here
        // at 475 ms.
        QVERIFY(clock.elapsed() >= 450);
        QCOMPARE(m_server->sockets().size(), 0);
    }

    // The core asks for a flow whenever the service says it is connected; with no client the
    // caller, which listens once the call returns, still gets its answer.
    void aFlowAskedForWithoutAClientIsAnsweredAsUnreachable()
    {
        build("wt", "demodata");
        m_service->run();
        m_service->requestFlow("order_status", QJsonObject{{"uuid", "o1"}});
        // The spy is attached after the request on purpose: an answer emitted inside requestFlow()
        // would be missed and the count would stay 0.
        QSignalSpy results(m_service.get(), &WaiterSyncDBService::flowResult);
        QTRY_COMPARE(results.size(), 1);
        const QJsonObject answer = results.first().first().toJsonObject();
        QCOMPARE(answer.value("status").toString(), QStringLiteral("error"));
        QCOMPARE(answer.value("error_message").toString(), QStringLiteral("Сервер не доступен"));
        QCOMPARE(answer.value("error_description").toString(), QStringLiteral("Попробуйте в другой раз"));
    }

    void aClientCarriesFlowsToTheServerAndTheirAnswersBack()
    {
        build("wt", "127.0.0.1");
        QSignalSpy connected(m_service.get(), &WaiterSyncDBService::connectedChanged);
        m_service->run();
        QVERIFY(m_service->client());
        QVERIFY(m_server->waitForConnection(0));
        QTRY_COMPARE(connected.size(), 1);
        QVERIFY(m_service->isConnected());

        QSignalSpy results(m_service.get(), &WaiterSyncDBService::flowResult);
        m_service->requestFlow("order_status", QJsonObject{{"uuid", "o1"}, {"statusName", "packaged"}});
        const QJsonObject request = m_server->takeCmd("runFlow");
        QCOMPARE(request.value("flow_name").toString(), QStringLiteral("order_status"));
        // The test passes no request_id to requestFlow(), so the reply echoes the one read from
        // the received message.
        m_server->send({{"type", "response"},
                        {"cmd", "runFlow"},
                        {"request_id", request.value("request_id")},
                        {"status", "ok"},
                        {"to", "pk-W1"},
                        {"from", "pk-S1"}});
        QTRY_COMPARE(results.size(), 1);

        m_service->requestInitDb();
        // Pins the number of tables requested; a change to that list has to change this 40 too.
        QCOMPARE(m_server->takeCmd("initDB").value("payload").toObject().value("tables").toArray().size(), 40);

        // The server goes away: the loss is passed on.
        m_server->closeNewest();
        // The spy counts from before run(): one change for connecting, a second for the loss.
        QTRY_COMPARE(connected.size(), 2);
        QVERIFY(!m_service->isConnected());
    }

    void aSecondRunReplacesTheClient()
    {
        build("wt", "127.0.0.1");
        m_service->run();
        QVERIFY(m_server->waitForConnection(0));
        // A QPointer turns null when its object is destroyed, so the old client can be watched
        // without being kept alive.
        QPointer<WebSocketClient> firstClient = m_service->client();
        m_service->run();
        QVERIFY(m_service->client() && m_service->client() != firstClient);
        QTRY_VERIFY(!firstClient);
        QVERIFY(m_server->waitForConnection(1));
        // The first socket is the server's end of the replaced client's connection.
        QTRY_COMPARE(m_server->sockets().first()->state(), QAbstractSocket::UnconnectedState);
        m_service->stop();
        QVERIFY(!m_service->client());
    }

    // Until the client has been connected once, its connection changes stay inside.
    void aClientThatNeverConnectedReportsNothing()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        build("wt", "127.0.0.1");
        WaiterConfig config = m_env->waiterConfig.get();
        config.port = closed.serverPort();
        // The system picked a free port; it is read before closing, as serverPort() gives 0
        // afterwards, and then nothing listens there.
        closed.close();
        m_env->waiterConfig.set(config);
        QSignalSpy connected(m_service.get(), &WaiterSyncDBService::connectedChanged);
        QSignalSpy errors(m_service.get(), &WaiterSyncDBService::error);
        m_service->run();
        QTRY_VERIFY(errors.size() >= 1);
        QTest::qWait(200); // a negative check: no connection change follows
        QCOMPARE(connected.size(), 0);
        m_service->forceSync();
        // Checked without waiting, so the future must already be finished when it is returned.
        QVERIFY(m_service->httpRequestFuture({}).isFinished());
    }
};

KV_TEST_GUILESS_MAIN(TestWaiterSyncDBService)
#include "tst_waitersyncdbservice.moc"
