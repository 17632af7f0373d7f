#include "appcore/appenv.h"
#include "services/syncdb/shared/refusaltally.h"
#include "entities/order.h"
#include "logcapture.h"
#include "peermessages.h"
#include "peerterminal.h"
#include "services/syncdb/websocket/websocketclient.h"
#include "shared/kktlogsarchive/gzip.h"
#include "testcaseregistry.h"
#include "testdatabase.h"
#include "websocketserverstub.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

namespace {

// The server's answer to `request`.
QJsonObject response(const QJsonObject &request, const QString &status, const QJsonObject &payload = {})
{
    return PeerMessages::response(request.value("cmd").toString(), request.value("request_id").toString(), status,
                                  request.value("from").toString(), "pk-S1", payload);
}

const QJsonObject HallRow = PeerMessages::hallRow();

} // namespace

// The waiter's connection to its server terminal, against a WebSocket server on 127.0.0.1.
class TestWebSocketClient : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<PeerTerminal> m_terminal;
    AppEnv *m_env = nullptr;
    std::unique_ptr<WebSocketServerStub> m_server;
    std::unique_ptr<WebSocketClient> m_client;

    void pointAt(const QString &host, int port) { m_terminal->pointAt(host, port); }

    // Runs the client and takes its handshake.
    void connectClient()
    {
        m_client->run();
        QVERIFY(m_server->waitForConnection(0));
        QVERIFY(!m_server->takeType("handshake").isEmpty());
        QTRY_VERIFY(m_client->isConnected());
    }

    // Journals one changed order, as a flow does.
    void journalOrder(const QString &uuid, const QString &status)
    {
        Order order;
        order.setUuid(uuid);
        order.setStatus(status);
        m_env->syncModel.insert(order).waitForFinished();
    }

    int unsentRows() { return m_terminal->db().scalar("SELECT count(*) FROM sync WHERE is_sync = 0").toInt(); }

private Q_SLOTS:
    // Every refusal of a terminal's message is logged at once here, each test on its own.
    void initTestCase() { RefusalTally::memberMessages().setWindows(0, 0); }

    void init()
    {
        m_terminal = std::make_unique<PeerTerminal>(QStringLiteral("W1"));
        m_env = &m_terminal->env();
        m_env->terminalConfig.set(TermianlConfig(QJsonObject{{"name", "Официант 1"}}));
        m_server = std::make_unique<WebSocketServerStub>();
        pointAt("127.0.0.1", m_server->port());
        m_client = std::make_unique<WebSocketClient>(m_env, m_terminal->logic());
    }
    void cleanup()
    {
        m_client.reset();
        m_server.reset();
        m_terminal.reset();
    }

    void itIntroducesItselfAsAClientAndBeatsItsHeart()
    {
        QSignalSpy connected(m_client.get(), &WebSocketClient::connectedChanged);
        m_client->run();
        QVERIFY(m_server->waitForConnection(0));
        const QJsonObject handshake = m_server->takeType("handshake");
        QCOMPARE(handshake, (QJsonObject{{"type", "handshake"},
                                         {"from", "pk-W1"},
                                         {"role", "client"},
                                         {"long_name", "package"},
                                         {"terminal_name", "Официант 1"}}));
        QTRY_COMPARE(connected.size(), 1);
        QVERIFY(m_client->isConnected());

        m_client->heartbeatTimeout();
        QCOMPARE(m_server->takeCmd("heartbeat").value("type").toString(), QStringLiteral("request"));
        // A second try while connected opens nothing.
        m_client->tryConnect();
        QTest::qWait(100); // a negative check: no second connection comes
        QCOMPARE(m_server->sockets().size(), 1);
    }

    // A burst of journal rows becomes one request; only the server's "ok" for it
    // marks them sent; an "error" sends them again.
    void journalRowsAreSentOnceAndMarkedOnTheServersOk()
    {
        connectClient();
        journalOrder("o1", "packaged");
        journalOrder("o2", "given");
        const QJsonObject sync = m_server->takeCmd("sync", 5000);
        const QJsonArray orders = sync.value("payload").toObject().value("data").toObject().value("order").toArray();
        QCOMPARE(orders.size(), 2);
        QCOMPARE(orders.at(0).toObject().value("uuid").toString(), QStringLiteral("o1"));
        QCOMPARE(orders.at(1).toObject().value("status").toString(), QStringLiteral("given"));
        QVERIFY(m_server->takeCmd("sync", 1800).isEmpty());

        // Refused: the rows stay unsent and go again in a new request.
        m_server->send(response(sync, "error"));
        const QJsonObject again = m_server->takeCmd("sync", 5000);
        QCOMPARE(again.value("payload").toObject().value("data").toObject().value("order").toArray(), orders);
        QCOMPARE(unsentRows(), 2);
        QCOMPARE(m_client->pendingSyncRequests().size(), 1);

        m_server->send(response(again, "ok"));
        QTRY_COMPARE(unsentRows(), 0);
        QVERIFY(m_client->pendingSyncRequests().isEmpty());
    }

    // Only the answer to its own initDB request is written; after it the unsent rows go again.
    void anInitDbAnswerIsAppliedOnlyForItsOwnRequest()
    {
        connectClient();
        QSignalSpy first(m_client.get(), &WebSocketClient::firstSyncFinished);
        const QJsonObject foreign{{"type", "response"},
                                  {"cmd", "initDB"},
                                  {"request_id", "not-mine"},
                                  {"status", "ok"},
                                  {"to", "pk-W1"},
                                  {"from", "pk-S1"},
                                  {"payload", QJsonObject{{"hall", QJsonArray{HallRow}}}}};
        LogCapture log;
        m_server->send(foreign);
        QTRY_COMPARE(log.matching(QStringLiteral("reason=initdb-unsolicited count=1 sources=\"pk-S1\"")).size(), 1);
        QCOMPARE(m_terminal->db().scalar("SELECT count(*) FROM hall").toInt(), 0);
        QCOMPARE(first.size(), 0);

        journalOrder("o1", "packaged");
        const QJsonObject firstSend = m_server->takeCmd("sync", 5000);
        m_client->requestInitDb();
        const QJsonObject request = m_server->takeCmd("initDB");
        QCOMPARE(request.value("payload").toObject().value("tables").toArray().size(), 40);
        m_server->send(response(request, "ok", QJsonObject{{"hall", QJsonArray{HallRow}}}));
        QTRY_COMPARE(first.size(), 1);
        QCOMPARE(m_terminal->db().scalar("SELECT name FROM hall WHERE id = 5").toString(), QStringLiteral("Веранда"));
        // The unconfirmed row goes again under a new id; each "ok" marks its own request's rows.
        const QJsonObject again = m_server->takeCmd("sync");
        QVERIFY(again.value("request_id") != firstSend.value("request_id"));
        QCOMPARE(again.value("payload").toObject().value("data").toObject().value("order").toArray().size(), 1);
        m_server->send(response(again, "ok"));
        QTRY_COMPARE(unsentRows(), 0);
        QCOMPARE(m_client->pendingSyncRequests().keys(), QList<QString>{firstSend.value("request_id").toString()});
    }

    // After an initDB answer the client carries every unsent row to its
    // terminal, far more than one batch: in journal order, at most 500 rows a
    // request, each sent once the one before was confirmed, until none is left.
    void afterInitDbTheWholeBacklogGoes()
    {
        QList<Sync> rows;
        QStringList made;
        for (int i = 0; i < 1200; ++i) {
            Sync row;
            row.uuid = QStringLiteral("row-%1").arg(i);
            row.entity_uuid = QStringLiteral("o%1").arg(i % 7);
            row.name = QStringLiteral("order");
            row.body = QJsonObject{{"uuid", row.entity_uuid}, {"status", QStringLiteral("s%1").arg(i)}};
            rows << row;
            made << row.entity_uuid + QLatin1Char(' ') + row.body.value("status").toString();
        }
        m_env->syncModel.insert(rows).waitForFinished();
        QCOMPARE(unsentRows(), 1200);
        connectClient();
        m_client->requestInitDb();
        const QJsonObject initDb = m_server->takeCmd("initDB");
        m_server->send(response(initDb, "ok", QJsonObject{{"hall", QJsonArray{HallRow}}}));

        QStringList arrived;
        for (int batch = 0; batch < 10 && arrived.size() < made.size(); ++batch) {
            const QJsonObject sync = m_server->takeCmd("sync", 5000);
            QVERIFY(!sync.isEmpty());
            const QJsonArray orders = sync["payload"]["data"]["order"].toArray();
            QVERIFY(orders.size() <= 500);
            for (const QJsonValue &order : orders)
                arrived << order["uuid"].toString() + QLatin1Char(' ') + order["status"].toString();
            // Nothing more before this batch is confirmed.
            QVERIFY(m_server->takeCmd("sync", 200).isEmpty());
            m_server->send(response(sync, "ok"));
        }
        QCOMPARE(arrived, made);
        QTRY_COMPARE(unsentRows(), 0);
        QVERIFY(m_server->takeCmd("sync", 300).isEmpty()); // a negative check: nothing goes twice
    }

    void theServersRequestsAreAnswered()
    {
        connectClient();
        connect(m_client.get(), &WebSocketClient::runFlow, this,
                [](const QString &, const QJsonObject &, QSharedPointer<QPromise<FlowResult>> promise) {
                    promise->start();
                    promise->addResult(FlowResult({QJSValue("Неудалось найти заказ"), QJSValue("")}));
                    promise->finish();
                });
        m_server->send({{"type", "request"},
                        {"cmd", "runFlow"},
                        {"request_id", "rf-1"},
                        {"from", "pk-S1"},
                        {"flow_name", "order_status"},
                        {"args", QJsonObject{{"uuid", "o1"}}}});
        const QJsonObject flowAnswer = m_server->takeCmd("runFlow");
        QCOMPARE(flowAnswer.value("status").toString(), QStringLiteral("error"));
        QCOMPARE(flowAnswer.value("to").toString(), QStringLiteral("pk-S1"));
        QCOMPARE(flowAnswer.value("error_message").toString(), QStringLiteral("Неудалось найти заказ"));

        const QJsonObject data{
            {"order", QJsonArray{QJsonObject{{"uuid", "o9"}, {"status", "given"}, {"updated_at", 5}}}}};
        m_server->send({{"type", "request"},
                        {"cmd", "sync"},
                        {"request_id", "s-1"},
                        {"from", "pk-S1"},
                        {"payload", QJsonObject{{"data", data}}}});
        QCOMPARE(m_server->takeCmd("sync").value("status").toString(), QStringLiteral("ok"));
        QTRY_COMPARE(m_terminal->db().scalar("SELECT status FROM `order` WHERE uuid = 'o9'").toString(),
                     QStringLiteral("given"));
    }

    // Its own set that comes back from the server (the terminals passed it
    // round while their master changed), before the server's "ok" or after
    // it, is neither applied nor answered: its rows are the client's own.
    void itsOwnSetThatComesBackIsNotTakenAgain()
    {
        connectClient();
        journalOrder("o-mine", "packaged");
        QJsonObject sync = m_server->takeCmd("sync", 5000);
        QVERIFY(!sync.isEmpty());
        // Passed on by the server terminal in its own name, as a relay is.
        sync.insert("from", "pk-S1");
        m_server->send(sync);
        QVERIFY(m_server->takeCmd("sync", 300).isEmpty()); // a negative check: no answer comes
        m_server->send(response(sync, "ok"));
        QTRY_COMPARE(unsentRows(), 0);
        m_server->send(sync);
        QVERIFY(m_server->takeCmd("sync", 300).isEmpty()); // a negative check: no answer comes
        QCOMPARE(m_terminal->db().scalar("SELECT COUNT(*) FROM `order` WHERE uuid = 'o-mine'").toInt(), 0);
    }

    void compressedFramesAreReadLikeText()
    {
        connectClient();
        QSignalSpy results(m_client.get(), &WebSocketClient::flowResult);
        m_server->sendBinary(QByteArray("\x1f\x8b\x08\x00", 4));
        m_server->sendBinary(QByteArray("not gzip at all"));
        const QJsonObject answer{{"type", "response"}, {"cmd", "runFlow"}, {"request_id", "x"},
                                 {"status", "ok"},     {"to", "pk-W1"},    {"from", "pk-S1"}};
        m_server->sendBinary(gzipCompress(QJsonDocument(answer).toJson(QJsonDocument::Compact), 6));
        QTRY_COMPARE(results.size(), 1);
        QCOMPARE(results.first().first().toJsonObject(), answer);
    }

    // A lost connection is tried again every 5 s; after `stop` nothing is reported or retried.
    void aLostConnectionIsRetriedUntilStopped()
    {
        connectClient();
        QSignalSpy connected(m_client.get(), &WebSocketClient::connectedChanged);
        m_server->closeNewest();
        QTRY_COMPARE(connected.size(), 1);
        QVERIFY(!m_client->isConnected());
        QVERIFY(m_server->waitForConnection(1, 8000));
        QVERIFY(!m_server->takeType("handshake").isEmpty());
        QTRY_COMPARE(connected.size(), 2);

        m_client->stop();
        QTRY_VERIFY(!m_client->isConnected());
        // A negative check over one whole retry interval (5 s) of the client.
        QTest::qWait(5500);
        QCOMPARE(connected.size(), 2);
        QCOMPARE(m_server->sockets().size(), 2);
    }

    void failuresToConnectAreReported()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        pointAt("127.0.0.1", port);
        QSignalSpy errors(m_client.get(), &WebSocketClient::connectionError);
        m_client->run();
        QTRY_COMPARE(errors.size(), 1);
        QVERIFY(!errors.first().first().toString().isEmpty());
        QCOMPARE(errors.first().at(1).toString(), QString());

        // Without a host nothing is dialled, and the time-out names the empty address.
        pointAt("", 3000);
        m_client->onConnectionTimeout();
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors.last(), (QVariantList{"Превышено время ожидание подключения к:", ":3000"}));
    }

    void forceSyncAndTheRequestChannelDoNothing()
    {
        m_client->forceSync();
        const QFuture<QJsonObject> answer = m_client->httpRequestFuture(QJsonObject{{"orders", QJsonObject()}});
        QVERIFY(answer.isFinished());
        QCOMPARE(answer.result(), QJsonObject());
        QVERIFY(m_client->sendEnabled);
    }
};

KV_TEST_GUILESS_MAIN(TestWebSocketClient)
#include "tst_websocketclient.moc"
