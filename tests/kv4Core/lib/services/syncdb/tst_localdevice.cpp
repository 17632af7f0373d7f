/*
 * Checks which fields a device record gets from heartbeat JSON, including defaults for absent
 * keys, and how a service built with a null second argument replies. The parsing test runs once
 * per data row, comparing ids and master flag with that row's columns. The service test shares no
 * state with it.
 */
#include "appcore/appenv.h"
#include "services/syncdb/localdevice.h"
#include "services/syncdb/localsyncdbservice.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestLocalDevice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsAHeartbeatsRecord_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("terminalUserId");
        QTest::addColumn<int>("realTerminalUserId");
        QTest::addColumn<bool>("isMaster");
        // Absent ids must read as -1 and an absent master flag as false.
        QTest::newRow("name only") << QByteArray(R"({"name":"Касса 1"})") << -1 << -1 << false;
        QTest::newRow("real id taken from the reported one")
            << QByteArray(R"({"name":"A","terminal_user_id":4})") << 4 << 4 << false;
        // With both ids present, the real one stays 9 and is not replaced by the reported 4.
        QTest::newRow("both ids, master")
            << QByteArray(R"({"name":"A","uuid":"u1","type":"package","terminal_user_id":4,)"
                          R"("real_terminal_user_id":9,"is_master":true})")
            << 4 << 9 << true;
    }
    void readsAHeartbeatsRecord()
    {
        QFETCH(QByteArray, json);
        // Stamps count whole seconds, so both bounds below are inclusive: parsing usually ends
        // within the second it began.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const LocalDevice device = LocalDevice::fromJson(QJsonDocument::fromJson(json).object());
        QFETCH(int, terminalUserId);
        QFETCH(int, realTerminalUserId);
        QFETCH(bool, isMaster);
        QCOMPARE(device.terminal_user_id, terminalUserId);
        QCOMPARE(device.real_terminal_user_id, realTerminalUserId);
        QCOMPARE(device.is_master, isMaster);
        // No row's JSON carries an online flag or a heartbeat time, so fromJson must supply both.
        QVERIFY(device.online);
        QVERIFY(device.lastHeartbeat >= before && device.lastHeartbeat <= QDateTime::currentSecsSinceEpoch());
    }

    // A service without a request channel answers at once with one empty object.
    void aPeerServiceAnswersRequestsWithAnEmptyObject()
    {
        AppEnv env;
        LocalSyncDBService service(&env, nullptr);
        QVERIFY(service.sendEnabled);
        const QFuture<QJsonObject> answer = service.httpRequestFuture(QJsonObject{{"clients", QJsonObject()}});
        // Must precede results(), which would block on an unfinished future; a failed QVERIFY
        // leaves the test first.
        QVERIFY(answer.isFinished());
        QCOMPARE(answer.results(), QList<QJsonObject>{QJsonObject()});
        QVERIFY(!service.isConnected());
    }
};

KV_TEST_GUILESS_MAIN(TestLocalDevice)
#include "tst_localdevice.moc"
