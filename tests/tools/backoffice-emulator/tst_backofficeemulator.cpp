#include "backofficefixture.h"
#include "futurewait.h"
#include "services/kvapi/kvapi.h"
#include "services/kvapi/kvapiexception.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Writeoffs = QStringLiteral("/warehouse/writeoffs");

QJsonObject readObject(QNetworkReply *reply)
{
    return QJsonDocument::fromJson(reply->readAll()).object();
}

} // namespace

class TestBackOfficeEmulator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_backOffice = std::make_unique<BackOfficeFixture>();
        m_api = m_backOffice->newClient();
    }
    void cleanup()
    {
        m_api.reset();
        m_backOffice.reset();
    }

    // A new terminal waits for approval; once approved it is told it is
    // registered and gets its token.
    void registrationFlow()
    {
        APIFuture future = m_api->requestRegistration("demo", "pk-fresh");
        QVERIFY(waitFor(future));
        QCOMPARE(future.result().value("status").toString(), QStringLiteral("pending"));

        future = m_api->requestRegistration("demo", "pk-fresh");
        QVERIFY(waitFor(future));
        QCOMPARE(failureOf<KVAPIException>(future)->code(), 1002);
        future = m_api->requestToken("demo", "pk-fresh");
        QVERIFY(waitFor(future));
        QCOMPARE(failureOf<KVAPIException>(future)->httpStatus, 401);

        m_backOffice->emulator().tenant().setTerminalState("pk-fresh", EmulatorTenant::TerminalState::Registered);
        future = m_api->requestRegistration("demo", "pk-fresh");
        QVERIFY(waitFor(future));
        QCOMPARE(failureOf<KVAPIException>(future)->code(), 1003);
        future = m_api->requestToken("demo", "pk-fresh");
        QVERIFY(waitFor(future));
        QVERIFY(!future.result().value("access_token").toString().isEmpty());
        QCOMPARE(future.result().value("expires_in").toInt(), 3600);

        m_backOffice->emulator().tenant().setTerminalState("pk-fresh", EmulatorTenant::TerminalState::Disabled);
        future = m_api->requestToken("demo", "pk-fresh");
        QVERIFY(waitFor(future));
        QCOMPARE(failureOf<KVAPIException>(future)->code(), 1011);
    }

    // Rows a terminal sends are kept and handed to the next exchange; an
    // exchange from the last timestamp gets only what changed since.
    void syncDbKeepsRows()
    {
        login();
        const QJsonArray rows{QJsonObject{{"table", "order"},
                                          {"fields", QJsonObject{{"uuid", "7d1c2b3a-0000-4000-8000-000000005001"},
                                                                 {"status", "given"},
                                                                 {"updated_at", 1700009999},
                                                                 {"updated_by", 101}}}}};
        APIFuture future = m_api->requestSyncDB(rows, -30, {"order"});
        QVERIFY(waitFor(future));
        const QJsonObject first = future.result();
        const QJsonArray orders = first.value("tables").toObject().value("order").toArray();
        QCOMPARE(orders.size(), 2);
        bool given = false;
        for (const QJsonValue &order : orders) {
            const QJsonObject o = order.toObject();
            if (o.value("uuid").toString().endsWith("5001")) {
                given = o.value("status").toString() == QLatin1String("given");
                QCOMPARE(o.value("number").toString(), QStringLiteral("17")); // the other fields stay
            }
        }
        QVERIFY(given);

        const qint64 timestamp = first.value("timestamp").toInteger();
        future = m_api->requestSyncDB({}, timestamp, {"order", "receipt_item"});
        QVERIFY(waitFor(future));
        QVERIFY(future.result().value("tables").toObject().isEmpty());
    }

    void restResources()
    {
        login();
        APIFuture future = m_api->requestCreate({{"number", "2"}, {"comment", "Бой посуды"}}, Writeoffs);
        QVERIFY(waitFor(future));
        const QString uuid = future.result().value("uuid").toString();
        QVERIFY(!uuid.isEmpty());

        future = m_api->requestPatch({{"comment", "Списание"}}, Writeoffs + "/" + uuid);
        QVERIFY(waitFor(future));
        QCOMPARE(future.result().value("comment").toString(), QStringLiteral("Списание"));

        future = m_api->requestGet(Writeoffs + "/" + uuid);
        QVERIFY(waitFor(future));
        QCOMPARE(future.result().value("number").toString(), QStringLiteral("2"));

        future = m_api->requestGet(Writeoffs + "?expand=createdBy&is_deleted=false&per_page=100");
        QVERIFY(waitFor(future));
        QCOMPARE(future.result().value("items").toArray().size(), 2);

        future = m_api->requestDelete(Writeoffs + "/" + uuid);
        QVERIFY(waitFor(future));
        QVERIFY(!failureOf<AppException>(future));
        future = m_api->requestDelete(Writeoffs + "/" + uuid);
        QVERIFY(waitFor(future));
        const auto gone = failureOf<KVAPIException>(future);
        QVERIFY(gone);
        QCOMPARE(gone->error, int(QNetworkReply::ContentNotFoundError));
    }

    void logsAndSyncOff()
    {
        login();
        QJsonArray logs;
        for (int i = 0; i < 100; ++i)
            logs.append(QJsonObject{{"message", QStringLiteral("[SYNC] op=sent status=ok n=%1").arg(i)}});
        APIFuture future = m_api->requestSendLogs(logs);
        QVERIFY(waitFor(future));
        QCOMPARE(future.result().value("count").toInt(), 100);
        QCOMPARE(m_backOffice->emulator().logs(), logs);
        future = m_api->requestSyncOff();
        QVERIFY(waitFor(future));
        QVERIFY(!failureOf<AppException>(future));
    }

    // Requests must name the tenant and carry the identity headers.
    void refusesStrangers_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArrayList>("dropped");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::newRow("other tenant") << "other." + KVAPI::defaultHost() << QByteArrayList() << 404 << 0;
        QTest::newRow("other api host") << QStringLiteral("demo.example.org") << QByteArrayList() << 404 << 0;
        QTest::newRow("no X-App") << "demo." + KVAPI::defaultHost() << QByteArrayList{"X-App"} << 422 << 1004;
        QTest::newRow("no version name") << "demo." + KVAPI::defaultHost() << QByteArrayList{"X-Version-Name"} << 422
                                         << 1005;
        QTest::newRow("no version code") << "demo." + KVAPI::defaultHost() << QByteArrayList{"X-Version-Code"} << 422
                                         << 1006;
        QTest::newRow("all good") << "demo." + KVAPI::defaultHost() << QByteArrayList() << 200 << 0;
    }
    void refusesStrangers()
    {
        QFETCH(QString, host);
        QFETCH(QByteArrayList, dropped);
        QFETCH(int, status);
        QFETCH(int, code);
        QNetworkRequest request(QUrl(QStringLiteral("http://%1/terminal/v1/ping").arg(host)));
        for (const QByteArray &name : QByteArrayList{"X-App", "X-Version-Name", "X-Version-Code"}) {
            if (!dropped.contains(name))
                request.setRawHeader(name, "1");
        }
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.post(request, QByteArray());
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        QCOMPARE(readObject(reply).value("code").toInt(), code);
        delete reply;
    }

    // The program for local runs: a seed file, the port it prints, and the
    // terminal's client talking to it.
    void standaloneProgram()
    {
        QTemporaryDir dir;
        QFile seed(dir.filePath("seed.json"));
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write(R"({"domain": "cafe", "point": {"uuid": "p1", "is_active": true},
                       "terminals": [{"uuid": "t-1", "state": "registered"}],
                       "tables": {"hall": [{"id": 1, "uuid": "h1", "name": "Терраса"}]}})");
        seed.close();

        QProcess program;
        program.start(QStringLiteral(KV_BINARY_DIR "/tools/backoffice-emulator/korvantis-backoffice-emulator"),
                      {"--port", "0", "--data", seed.fileName(), "--api-host", "backoffice.test"});
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        QTRY_VERIFY(program.canReadLine());
        const QByteArray line = program.readLine().trimmed();
        QVERIFY2(line.startsWith("port "), line.constData());
        const quint16 port = quint16(line.mid(5).toUInt());
        QVERIFY(port > 0);

        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", port));
        m_api->setHost("backoffice.test");
        APIFuture future = m_api->requestToken("cafe", "t-1");
        QVERIFY(waitFor(future));
        QVERIFY(!failureOf<AppException>(future));
        future = m_api->requestSyncDB({}, -30, {"hall"});
        QVERIFY(waitFor(future));
        QCOMPARE(future.result().value("tables").toObject().value("hall").toArray().first().toObject().value("name"),
                 QJsonValue("Терраса"));

        program.kill();
        QVERIFY(program.waitForFinished());

        QProcess broken;
        broken.start(QStringLiteral(KV_BINARY_DIR "/tools/backoffice-emulator/korvantis-backoffice-emulator"),
                     {"--data", dir.filePath("missing.json")});
        QVERIFY(broken.waitForFinished());
        QCOMPARE(broken.exitCode(), 2);
    }

private:
    void login()
    {
        const APIFuture future = m_api->requestToken("demo", BackOfficeFixture::Terminal);
        QVERIFY(waitFor(future));
        QVERIFY(!failureOf<AppException>(future));
    }

    std::unique_ptr<BackOfficeFixture> m_backOffice;
    std::unique_ptr<KVAPI> m_api;
};

QTEST_GUILESS_MAIN(TestBackOfficeEmulator)
#include "tst_backofficeemulator.moc"
