// The MQTT transport of one terminal against a real broker, with a bare
// broker client standing in for the other terminal of the sales point: the
// topics and shapes of what it sends, what it applies of what it receives,
// refused logins and a broker restart.

#include "appcore/appcore.h"
#include "services/syncdb/shared/refusaltally.h"
#include "fulllistener.h"
#include "futurewait.h"
#include "logcapture.h"
#include "mosquittofixture.h"
#include "mqttwire.h"
#include "olderbroker.h"
#include "testcaseregistry.h"
#include "waituntil.h"
#include "terminalidentity.h"
#include "testappcore.h"
#include "entities/order.h"
#include "repos/entityrepo.h"
#include "services/syncdb/mqtt/mqttsyncdbservice.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QMetaEnum>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

namespace {

const QString Base = QStringLiteral("demo/point/5");

QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString terminalJson(bool master)
{
    return QString::fromUtf8(compact({{QStringLiteral("name"), QStringLiteral("Упаковка 1")},
                                      {QStringLiteral("user_id"), 11},
                                      {QStringLiteral("is_master"), master}}));
}

const QByteArray Secret("point-secret-0123456789abcdefghij");
const QByteArray OtherSecret("other-secret-0123456789abcdefghij");

// A message of the point sealed with `secret`, made here from the wire's own terms.
QByteArray signedPayload(const QByteArray &secret, const QString &topic, const QJsonObject &message, qint64 counter,
                         qint64 time = QDateTime::currentMSecsSinceEpoch())
{
    return MqttWire::sealed(secret, topic, message, counter, time);
}

// A message as a terminal of the previous version signs it: JSON with "auth"
// holding a counter, a time and HMAC-SHA256 of the secret over topic, sender,
// counter, time and the message.
QByteArray olderSignedPayload(const QByteArray &secret, const QString &topic, QJsonObject message, qint64 counter)
{
    const QString c = QString::number(counter);
    const QString t = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QByteArray proven = "kxmqtt-proof|" + topic.toUtf8() + '|' + message.value("from").toString().toUtf8() + '|' +
                              c.toLatin1() + '|' + t.toLatin1() + '|' + compact(message);
    const QString proof =
        QString::fromLatin1(QMessageAuthenticationCode::hash(proven, secret, QCryptographicHash::Sha256).toHex());
    message.insert("auth", QJsonObject{{"counter", c}, {"time", t}, {"proof", proof}});
    return compact(message);
}

// What a payload on `topic` says: opened with the point secret when it is sealed with it.
QJsonObject readable(const QString &topic, const QByteArray &payload)
{
    return MqttWire::opened(Secret, topic, payload).value_or(json(payload));
}

// Whether a payload this terminal published is sealed with `secret` for
// `topic`, names it as its sender and carries a counter and a time.
bool carriesProof(const QByteArray &secret, const QString &topic, const QByteArray &payload)
{
    const std::optional<QJsonObject> message = MqttWire::opened(secret, topic, payload);
    if (!message)
        return false;
    const QJsonObject auth = message->value("auth").toObject();
    return message->value("from").toString() == QStringLiteral("pk-T1") &&
           auth.value("counter").toString().toLongLong() > 0 && auth.value("time").toString().toLongLong() > 0;
}

Sync journalRow(const QString &entity, const QJsonObject &body)
{
    Sync row;
    row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.entity_uuid = entity;
    row.name = QStringLiteral("order");
    row.body = body;
    return row;
}

QString storedStatus(const QString &uuid)
{
    QSqlQuery query = AsyncSQLQuery::execSync(QStringLiteral("SELECT status FROM `order` WHERE uuid = ?"), false,
                                              {uuid});
    return query.next() ? query.value(0).toString() : QString();
}

// One terminal ("pk-T1") with its transport, and the other terminal's client.
struct Stand
{
    Stand(MosquittoFixture &broker, bool master, const QString &password = QString::fromLatin1(MosquittoFixture::Password),
          int offlineCheckMs = 200, const QString &pointTerminals = QString())
        : app(configRows(broker, master, password, offlineCheckMs, pointTerminals))
    {
        app.env().domain.set(QStringLiteral("demo"));
        app.env().uuid.set(QStringLiteral("T1"));
        service = std::make_unique<MqttSyncDBService>(&app.env(), app.core().logic());
        peer.setHostname(QStringLiteral("127.0.0.1"));
        peer.setPort(broker.port());
        peer.setUsername(QString::fromLatin1(MosquittoFixture::Login));
        peer.setPassword(QString::fromLatin1(MosquittoFixture::Password));
        peer.setTls(!broker.caFile().isEmpty(), broker.caFile());
        peer.setClientId(QStringLiteral("pk-T2"));
        peer.setCleanSession(false);
        QObject::connect(&peer, &MqttClient::messageReceived, &peer,
                         [this](const QByteArray &payload, const QString &topic) { heard << qMakePair(topic, payload); });
        QObject::connect(&peer, &MqttClient::stateChanged, &peer, [this](MqttClient::ClientState state) {
            if (state == MqttClient::Connected)
                peer.subscribe(Base + QStringLiteral("/#"), 1);
        });
    }
    static QList<ConfigTable::Row> configRows(MosquittoFixture &broker, bool master, const QString &password,
                                              int offlineCheckMs, const QString &pointTerminals)
    {
        QList<ConfigTable::Row> rows{{QStringLiteral("mqtt-config"), broker.configJson(offlineCheckMs, password)},
                                     {QStringLiteral("terminal"), terminalJson(master)},
                                     {QStringLiteral("point"), QStringLiteral("{\"id\":5}")}};
        if (!pointTerminals.isEmpty())
            rows.append({QStringLiteral("point-terminal-config"), pointTerminals});
        return rows;
    }
    ~Stand()
    {
        service->stop();
        service.reset();
    }

    // Both connected, and each one's subscription granted before anything is sent.
    bool connectBoth()
    {
        QSignalSpy peerSubscribed(&peer, &MqttClient::subscribed);
        peer.connectToHost();
        return runSubscribed() && waitUntil([&] { return !peerSubscribed.isEmpty(); });
    }
    // Runs the terminal's transport; whether its subscription was granted.
    bool runSubscribed()
    {
        QSignalSpy subscribed(&service->client(), &MqttClient::subscribed);
        service->run();
        return waitUntil([&] { return !subscribed.isEmpty(); });
    }
    // What the peer heard on `topic` from others than itself, as sent.
    QList<QByteArray> payloadsOn(const QString &topic) const
    {
        QList<QByteArray> found;
        for (const auto &[on, payload] : heard) {
            if (on == topic && readable(on, payload).value(QStringLiteral("from")) != QStringLiteral("pk-T2"))
                found << payload;
        }
        return found;
    }
    // The same messages, opened where they are sealed.
    QList<QJsonObject> heardOn(const QString &topic) const
    {
        QList<QJsonObject> found;
        for (const QByteArray &payload : payloadsOn(topic))
            found << readable(topic, payload);
        return found;
    }
    void send(const QString &topic, const QByteArray &payload) { QVERIFY(peer.publish(topic, payload, 1) >= 0); }
    void storeOrder(const QString &uuid, const QString &status)
    {
        Order order;
        order.setUuid(uuid);
        order.setCreatedAt(1700000000);
        order.setUpdatedAt(1700000001);
        order.setStatus(status);
        awaitFuture(EntityRepo::insertAsGiven(order));
    }

    TestAppCore app;
    std::unique_ptr<MqttSyncDBService> service;
    MqttClient peer;
    QList<QPair<QString, QByteArray>> heard;
};

// The change sets the service hands on for the back office, as the test's
// thread hears them: the signal comes from the pass's thread, where a spy
// would append while this thread reads.
class HandedOn : public QObject, public QList<QVariantList>
{
public:
    explicit HandedOn(ILocalSyncDbService *service)
    {
        connect(service, &ILocalSyncDbService::needBackSync, this,
                [this](const QJsonObject &changes) { append(QVariantList{changes}); });
    }
};

} // namespace

class TestMqttSyncDBService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        applyTerminalIdentity();
        // Every refusal of a terminal's message is logged at once here, each test on its own.
        RefusalTally::memberMessages().setWindows(0, 0);
    }

    void heartbeatsAnnounceTheTerminals_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("tls") << true;
    }

    // Over plain TCP and over TLS: the terminal's heartbeat carries its
    // identity; the other terminal's heartbeat becomes a device record; a
    // heartbeat without uuid, an own one or one without sender is passed over.
    void heartbeatsAnnounceTheTerminals()
    {
        QFETCH(bool, tls);
        MosquittoFixture broker(tls ? MosquittoFixture::Tls::On : MosquittoFixture::Tls::Off);
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        LogCapture log;
        Stand stand(broker, false);
        QSignalSpy devices(stand.service.get(), &ILocalSyncDbService::heartbitDevice);
        QVERIFY(stand.connectBoth());
        QCOMPARE(stand.service->senderId(), QStringLiteral("pk-T1"));
        QCOMPARE(stand.service->baseTopic(), Base);
        QVERIFY(!log.matching(QStringLiteral("[MQTT] op=stateChanged state=MqttClient::Connected")).isEmpty());

        stand.service->heartbeatTimeout();
        QVERIFY(waitUntil([&] { return !stand.heardOn(Base + QStringLiteral("/heartbeat")).isEmpty(); }));
        QCOMPARE(stand.heardOn(Base + QStringLiteral("/heartbeat")).first(),
                 (QJsonObject{{QStringLiteral("from"), QStringLiteral("pk-T1")},
                              {QStringLiteral("type"), QStringLiteral("terminal")},
                              {QStringLiteral("uuid"), QStringLiteral("T1")},
                              {QStringLiteral("name"), QStringLiteral("Упаковка 1")},
                              {QStringLiteral("terminal_user_id"), 11},
                              {QStringLiteral("is_master"), false}}));

        const QString topic = Base + QStringLiteral("/heartbeat");
        stand.send(topic, R"({"from":"pk-T1","type":"terminal","uuid":"T1","name":"я"})");
        stand.send(topic, R"({"from":"pk-T2","type":"terminal","name":"без uuid"})");
        stand.send(topic, R"({"type":"terminal","uuid":"T9","name":"без отправителя"})");
        stand.send(topic, R"({"from":"pk-T2","type":"terminal","uuid":"T2","name":"Касса 2","terminal_user_id":7})");
        QVERIFY(waitUntil([&] { return devices.size() == 1; }));
        QTest::qWait(200); // a negative check: no other heartbeat becomes a device
        QCOMPARE(devices.size(), 1);
        const LocalDevice device = devices.first().first().value<LocalDevice>();
        QCOMPARE(device.uuid, QStringLiteral("T2"));
        QCOMPARE(device.name, QStringLiteral("Касса 2"));
        QCOMPARE(device.terminal_user_id, 7);
        QCOMPARE(device.real_terminal_user_id, 7);
        QVERIFY(device.online);
        QCOMPARE(log.matching(QStringLiteral("status=refused reason=heartbeat without uuid count=1 ")).size(), 1);
        QCOMPARE(log.matching(QStringLiteral("status=refused reason=no sender count=1 ")).size(), 1);
    }

    // A burst of journal batches leaves as one data message after the quiet
    // period, one body per entity; a forced synchronisation with nothing
    // waiting sends an empty content.
    void aBurstTravelsAsOneMergedMessage()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        Stand stand(broker, false);
        QVERIFY(stand.connectBoth());

        QElapsedTimer clock;
        clock.start();
        stand.service->publish({journalRow(QStringLiteral("o-1"), {{"uuid", "o-1"}, {"status", "packaged"}, {"comment", "у окна"}})});
        // The next batch 500 ms later, inside the quiet period however slow the
        // machine: the quiet period's timer cannot fire while the loop stands still.
        QThread::msleep(500);
        stand.service->publish({journalRow(QStringLiteral("o-1"), {{"uuid", "o-1"}, {"status", "given"}}),
                                journalRow(QStringLiteral("o-2"), {{"uuid", "o-2"}, {"status", "packaged"}})});
        QVERIFY(waitUntil([&] { return !stand.heardOn(Base).isEmpty(); }, 15000));
        // Not the quiet period after the first batch: the one after the second (timers may fire 5 % early).
        QVERIFY2(clock.elapsed() >= 1800, qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(300); // a negative check: no second message follows
        QCOMPARE(stand.heardOn(Base).size(), 1);
        const QJsonObject message = stand.heardOn(Base).first();
        QCOMPARE(message.keys(), (QStringList{QStringLiteral("content"), QStringLiteral("from")}));
        QCOMPARE(message.value("from").toString(), QStringLiteral("pk-T1"));
        const QJsonArray orders = message.value("content").toObject().value("order").toArray();
        QCOMPARE(orders.size(), 2);
        QCOMPARE(orders.at(0).toObject(), (QJsonObject{{"uuid", "o-1"}, {"status", "given"}, {"comment", "у окна"}}));
        QCOMPARE(orders.at(1).toObject(), (QJsonObject{{"uuid", "o-2"}, {"status", "packaged"}}));
        QCOMPARE(stand.service->pendingCount(), 0);

        stand.service->forceSync();
        QVERIFY(waitUntil([&] { return stand.heardOn(Base).size() == 2; }));
        QCOMPARE(stand.heardOn(Base).last(),
                 (QJsonObject{{"content", QJsonObject()}, {"from", QStringLiteral("pk-T1")}}));
    }

    void receivedRowsAreCheckedAndApplied_data()
    {
        QTest::addColumn<bool>("master");
        QTest::newRow("master") << true;
        QTest::newRow("not master") << false;
    }

    // Valid rows are applied beside malformed ones, which are logged and
    // skipped: text that is no JSON, a payload over the limit, unknown tables,
    // rows that are no array or no row, and the terminal's own messages. A
    // master confirms every data message and hands the applied change set on
    // for the back office once, also when the same message arrives again.
    void receivedRowsAreCheckedAndApplied()
    {
        QFETCH(bool, master);
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        LogCapture log;
        Stand stand(broker, master);
        HandedOn backSync(stand.service.get());
        QSignalSpy tables(&stand.app.env(), &AppEnv::tablesChanged);
        stand.storeOrder(QStringLiteral("o-1"), QStringLiteral("created"));
        stand.storeOrder(QStringLiteral("o-2"), QStringLiteral("created"));
        stand.storeOrder(QStringLiteral("o-3"), QStringLiteral("created"));
        QVERIFY(stand.connectBoth());

        const QByteArray data = R"({"from":"pk-T2","message_uuid":"m-1","content":{
            "order":[{"uuid":"o-1","status":"packaged","updated_at":1800000000},"не строка",{"status":"без uuid"},
                     {"uuid":"o-2","status":17}],
            "user_general":"не массив",
            "x; DROP TABLE `order`":[{"uuid":"o-1"}]}})";
        stand.send(Base + QStringLiteral("/anything"), "не JSON");
        stand.send(Base, QByteArray(MqttSyncDBService::MaxPayloadBytes + 1, ' '));
        stand.send(Base, R"({"from":"pk-T1","content":{"order":[{"uuid":"o-3","status":"own","updated_at":1800000000}]}})");
        stand.send(Base, R"({"content":{"order":[{"uuid":"o-3","status":"anonymous","updated_at":1800000000}]}})");
        stand.send(Base, R"({"from":"pk-T2","content":["не объект"]})");
        stand.send(Base, data);
        stand.send(Base + QStringLiteral("/any/sub"), data); // delivered again; any sub-topic carries data
        // Behind an 8 MiB message that crosses the broker twice: beside a loaded
        // machine (16 runs at once, load 55 on 8 cores) that took up to 5.2 s,
        // past the usual 5 s wait. What this wait stands for is a message never applied.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(waitUntil([&] { return storedStatus(QStringLiteral("o-1")) == QStringLiteral("packaged"); }, 30000));
        qInfo("the valid rows were stored %lld ms after the last message was sent", qlonglong(clock.elapsed()));
        // The copy delivered again comes after the first (the broker keeps one sender's order).
        QVERIFY(waitUntil([&] { return !log.matching(QStringLiteral("delivered again")).isEmpty(); }));
        QTest::qWait(500); // a negative check: nothing else of them is applied later
        QCOMPARE(storedStatus(QStringLiteral("o-2")), QStringLiteral("created"));
        QCOMPARE(storedStatus(QStringLiteral("o-3")), QStringLiteral("created"));
        QVERIFY(waitUntil([&] { return !tables.isEmpty(); }));
        QCOMPARE(log.matching(QStringLiteral("status=refused reason=not a JSON object count=1 ")).size(), 1);
        QCOMPARE(log.matching(QStringLiteral("status=refused reason=payload too large count=1 ")).size(), 1);
        QCOMPARE(log.matching(QStringLiteral("status=refused reason=no sender count=1 ")).size(), 1);
        QCOMPARE(log.matching(QStringLiteral("reason=content is not an object count=1 ")).size(), 1);
        QCOMPARE(log.matching(QStringLiteral("reason=unknown table count=1 ")).size(), 1);
        QCOMPARE(log.matching(QStringLiteral("reason=rows are not an array count=1 ")).size(), 1);
        QCOMPARE(log.matching(QStringLiteral("reason=delivered again count=1 ")).size(), 1);

        const QList<QJsonObject> confirms = stand.heardOn(Base + QStringLiteral("/confirm"));
        if (!master) {
            QCOMPARE(confirms.size(), 0);
            QCOMPARE(backSync.size(), 0);
            return;
        }
        // Every data message with a sender other than this terminal is confirmed once it is
        // stored. A copy delivered again is confirmed too, or, when it comes while the first
        // copy's pass is still running, that pass's confirmation covers it.
        const QJsonObject stored{{"message_uuid", "m-1"}};
        QVERIFY(waitUntil([&] { return stand.heardOn(Base + QStringLiteral("/confirm")).contains(stored); }));
        QTest::qWait(300); // the copy's confirmation, if it had one, and no more
        const QList<QJsonObject> heard = stand.heardOn(Base + QStringLiteral("/confirm"));
        QCOMPARE(heard.first(), (QJsonObject{{"message_uuid", ""}}));
        QVERIFY2(heard.size() == 2 || heard.size() == 3, qPrintable(QString::number(heard.size())));
        QCOMPARE(heard.count(stored), heard.size() - 1);
        QVERIFY(waitUntil([&] { return backSync.size() == 1; }));
        QTest::qWait(200); // a negative check: handed on once
        QCOMPARE(backSync.size(), 1);
        QCOMPARE(backSync.first().first().toJsonObject().keys(), QStringList{QStringLiteral("order")});
    }

    void theMasterRoleFollowsTheConfiguration_data()
    {
        QTest::addColumn<QJsonObject>("atStart");
        QTest::addColumn<QJsonObject>("later");
        QTest::addColumn<bool>("master");
        const QJsonObject none;
        const QJsonObject master{{"user_id", 11}, {"is_master", true}};
        const QJsonObject other{{"user_id", 11}, {"is_master", false}};
        QTest::newRow("named master while running") << other << master << true;
        QTest::newRow("no longer master") << master << other << false;
        QTest::newRow("configuration not arrived") << none << none << false;
        QTest::newRow("configuration arrives while running") << none << master << true;
    }

    // The master role is the one the terminal's configuration gives it as it
    // stands now, also when it arrives or changes while the transport runs;
    // before it has arrived (no user id) the terminal is not master, though
    // "is_master" is true when absent. Only a master confirms a data message
    // and hands it on for the back office, and the heartbeat says which it is.
    void theMasterRoleFollowsTheConfiguration()
    {
        QFETCH(QJsonObject, atStart);
        QFETCH(QJsonObject, later);
        QFETCH(bool, master);
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        Stand stand(broker, false);
        stand.app.env().terminalConfig.set(TermianlConfig(atStart));
        HandedOn backSync(stand.service.get());
        stand.storeOrder(QStringLiteral("o-1"), QStringLiteral("created"));
        QVERIFY(stand.connectBoth());
        stand.app.env().terminalConfig.set(TermianlConfig(later));

        stand.send(Base, R"({"from":"pk-T2","message_uuid":"m-9","content":{
            "order":[{"uuid":"o-1","status":"packaged","updated_at":1800000000}]}})");
        QVERIFY(waitUntil([&] { return storedStatus(QStringLiteral("o-1")) == QStringLiteral("packaged"); }));
        const QJsonObject stored{{"message_uuid", "m-9"}};
        if (master) {
            QVERIFY(waitUntil([&] { return stand.heardOn(Base + QStringLiteral("/confirm")).contains(stored); }));
            QVERIFY(waitUntil([&] { return backSync.size() == 1; }));
        } else {
            QTest::qWait(500); // a negative check: stored, and neither confirmed nor handed on
            QVERIFY(!stand.heardOn(Base + QStringLiteral("/confirm")).contains(stored));
            QCOMPARE(backSync.size(), 0);
        }
        const qsizetype heartbeats = stand.heardOn(Base + QStringLiteral("/heartbeat")).size();
        stand.service->heartbeatTimeout();
        QVERIFY(waitUntil([&] { return stand.heardOn(Base + QStringLiteral("/heartbeat")).size() > heartbeats; }));
        QCOMPARE(stand.heardOn(Base + QStringLiteral("/heartbeat")).last().value("is_master").toBool(), master);
    }

    // With the point's terminals listed, a change set is taken only from a
    // sender whose heartbeat announced a listed terminal, as over WebSocket; any
    // other is logged and neither applied, confirmed nor handed on for the back office.
    void onlyThePointsTerminalsChangeItsData_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<int>("announced"); // the terminal user id of the sender's heartbeat; 0: none heard
        QTest::addColumn<bool>("applied");
        QTest::newRow("listed terminal") << true << 7 << true;
        QTest::newRow("terminal not on the list") << true << 8 << false;
        QTest::newRow("sender never heard") << true << 0 << false;
        QTest::newRow("no list: anyone") << false << 0 << true;
    }
    void onlyThePointsTerminalsChangeItsData()
    {
        QFETCH(bool, listed);
        QFETCH(int, announced);
        QFETCH(bool, applied);
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        LogCapture log;
        const QString terminals = QStringLiteral(R"([{"terminal_user_id":11,"type":"terminal","name":"Упаковка 1"},)"
                                                 R"({"terminal_user_id":7,"type":"terminal","name":"Касса 2"}])");
        Stand stand(broker, true, QString::fromLatin1(MosquittoFixture::Password), 200, listed ? terminals : QString());
        HandedOn backSync(stand.service.get());
        QSignalSpy devices(stand.service.get(), &ILocalSyncDbService::heartbitDevice);
        stand.storeOrder(QStringLiteral("o-1"), QStringLiteral("created"));
        QVERIFY(stand.connectBoth());
        if (announced != 0) {
            stand.send(Base + QStringLiteral("/heartbeat"),
                       compact({{"from", "pk-T2"}, {"type", "terminal"}, {"uuid", "T2"}, {"name", "Касса 2"},
                                {"terminal_user_id", announced}}));
            QVERIFY(waitUntil([&] { return devices.size() == 1; }));
        }
        stand.send(Base, R"({"from":"pk-T2","message_uuid":"m-1","content":{"order":[{"uuid":"o-1","status":"given","updated_at":1800000000}]}})");
        if (applied) {
            QVERIFY(waitUntil([&] { return storedStatus(QStringLiteral("o-1")) == QStringLiteral("given"); }));
            QVERIFY(waitUntil([&] { return backSync.size() == 1; }));
            QVERIFY(waitUntil([&] { return stand.heardOn(Base + QStringLiteral("/confirm")).size() == 1; }));
            return;
        }
        QVERIFY(waitUntil([&] { return !log.matching(QStringLiteral("sender is not a terminal of the point")).isEmpty(); }));
        QTest::qWait(300); // a negative check: the refused message leaves no trace
        QCOMPARE(storedStatus(QStringLiteral("o-1")), QStringLiteral("created"));
        QCOMPARE(backSync.size(), 0);
        QCOMPARE(stand.heardOn(Base + QStringLiteral("/confirm")).size(), 0);
        QSqlQuery journal = AsyncSQLQuery::execSync(QStringLiteral("SELECT COUNT(*) FROM sync"), false);
        QVERIFY(journal.next());
        QCOMPARE(journal.value(0).toInt(), 0);
    }

    // A stranger on the broker costs a log line a cause and window, however
    // many messages it sends: the refusals are counted per cause, never
    // logged one by one.
    void aFloodOfRefusedMessagesWritesALineACause()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        LogCapture log;
        Stand stand(broker, true);
        stand.service->setPointSecret(Secret);
        QVERIFY(stand.connectBoth());
        constexpr int Sent = 300;
        for (int i = 0; i < Sent; ++i) {
            stand.send(Base, QStringLiteral(R"({"from":"pk-X%1","message_uuid":"m-%1","content":{}})").arg(i).toUtf8());
            // Sealed in form, with no key behind it.
            stand.send(Base + QStringLiteral("/x"), QByteArray("KVMQ\x01", 5) + QByteArray(40 + i, char(i)));
        }
        const RefusalTally &refusals = stand.service->refusals();
        QVERIFY(waitUntil([&] {
            return refusals.counted(QStringLiteral("not sealed with the point secret")) == Sent &&
                   refusals.counted(QStringLiteral("does not open with the point secret")) == Sent;
        }, 20000));
        QCOMPARE(log.matching(QStringLiteral("[MQTT] op=messageReceived status=refused reason=not sealed")).size(), 1);
        QCOMPARE(log.matching(QStringLiteral("[MQTT] op=messageReceived status=refused reason=does not open")).size(), 1);
    }

    // With a point secret a terminal takes only what the secret seals: a
    // heartbeat forged by a broker account without the secret announces
    // nothing, and a data message not sealed, sealed with another secret,
    // sent outside the time window or from a sender off the list is logged
    // and neither applied, confirmed nor handed on. A valid one is applied,
    // and the master's confirmation is sealed in turn. A terminal without a
    // secret reads nothing of a sealed message, and staff are told.
    void withASecretOnlyWhatItSignsIsTaken_data()
    {
        QTest::addColumn<bool>("secretHere");
        QTest::addColumn<QString>("heartbeat"); // "unsigned", "signed", "other secret", "older"
        QTest::addColumn<int>("announced");
        QTest::addColumn<QString>("data"); // "unsigned", "signed", "other secret", "stale", "older"
        QTest::addColumn<QString>("refusal"); // empty: applied
        // What staff are told of the sender (PeerSyncHealth); empty: nothing.
        QTest::addColumn<QString>("unheard");
        // Its sender was never heard sealed: any name it gives is a stranger's, and staff see the broker.
        QTest::newRow("forged heartbeat") << true << "unsigned" << 555 << "unsigned"
                                          << "not sealed with the point secret" << "NoSecretThere@broker";
        QTest::newRow("unsigned message") << true << "signed" << 555 << "unsigned"
                                          << "not sealed with the point secret" << "NoSecretThere";
        // A terminal of the previous version, with the same secret: refused, counted, nothing applied.
        QTest::newRow("an older terminal's signed message") << true << "older" << 555 << "older"
                                                            << "not sealed with the point secret"
                                                            << "NoSecretThere@broker";
        // Nothing of it opens, not even its sender: staff are told where it came from.
        QTest::newRow("another secret") << true << "other secret" << 555 << "other secret"
                                        << "does not open with the point secret" << "ProofRefused@broker";
        QTest::newRow("outside the time window") << true << "signed" << 555 << "stale" << "outside the time window"
                                                 << "ClockApart";
        QTest::newRow("off the list") << true << "signed" << 556 << "signed" << "sender is not a terminal of the point"
                                      << "";
        QTest::newRow("valid") << true << "signed" << 555 << "signed" << "" << "";
        QTest::newRow("no secret here") << false << "signed" << 555 << "signed"
                                        << "sealed with a point secret this terminal lacks" << "NoSecretHere@broker";
        // A stranger's long name on an unsealed message never reaches staff.
        QTest::newRow("a stranger's name") << true << "signed" << 555 << "stranger"
                                           << "not sealed with the point secret" << "NoSecretThere@broker";
    }
    void withASecretOnlyWhatItSignsIsTaken()
    {
        QFETCH(bool, secretHere);
        QFETCH(QString, heartbeat);
        QFETCH(int, announced);
        QFETCH(QString, data);
        QFETCH(QString, refusal);
        QFETCH(QString, unheard);
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        LogCapture log;
        const QString terminals = QStringLiteral(R"([{"terminal_user_id":11,"type":"terminal","name":"Упаковка 1"},)"
                                                 R"({"terminal_user_id":555,"type":"terminal","name":"Касса 2"}])");
        Stand stand(broker, true, QString::fromLatin1(MosquittoFixture::Password), 200, terminals);
        stand.service->setPointSecret(secretHere ? Secret : QByteArray());
        HandedOn backSync(stand.service.get());
        QSignalSpy devices(stand.service.get(), &ILocalSyncDbService::heartbitDevice);
        QSignalSpy unheardSpy(stand.service.get(), &ILocalSyncDbService::peerUnheard);
        // Every cause told of the sender (or "@broker" of the broker), once each, in the order told.
        const auto told = [&] {
            QStringList causes;
            for (const QList<QVariant> &report : std::as_const(unheardSpy)) {
                QString cause = QString::fromLatin1(
                    QMetaEnum::fromType<PeerSyncHealth::Cause>().valueToKey(int(report.at(0).value<PeerSyncHealth::Cause>())));
                if (report.at(1).toString() == QStringLiteral("на брокере 127.0.0.1"))
                    cause += QStringLiteral("@broker");
                else if (report.at(1).toString() != QLatin1String("pk-T2"))
                    continue;
                if (!causes.contains(cause))
                    causes << cause;
            }
            return causes.join(QLatin1Char(','));
        };
        stand.storeOrder(QStringLiteral("o-17"), QStringLiteral("created"));
        QVERIFY(stand.connectBoth());
        const auto sign = [](const QString &kind, const QString &topic, const QJsonObject &message, qint64 counter) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (kind == "signed")
                return signedPayload(Secret, topic, message, counter, now);
            if (kind == "other secret")
                return signedPayload(OtherSecret, topic, message, counter, now);
            if (kind == "stale")
                return signedPayload(Secret, topic, message, counter, now - 11 * 60 * 1000);
            if (kind == "older")
                return olderSignedPayload(Secret, topic, message, counter);
            if (kind == "stranger") {
                QJsonObject renamed = message;
                renamed.insert("from", QString(64, QLatin1Char('X')));
                return compact(renamed);
            }
            return compact(message);
        };
        const QString heartbeatTopic = Base + QStringLiteral("/heartbeat");
        stand.send(heartbeatTopic, sign(heartbeat, heartbeatTopic,
                                        {{"from", "pk-T2"}, {"type", "terminal"}, {"uuid", "T2"}, {"name", "Касса 2"},
                                         {"terminal_user_id", announced}},
                                        1000));
        const QJsonObject change{
            {"from", "pk-T2"},
            {"message_uuid", "m-17"},
            {"content", QJsonObject{{"order", QJsonArray{QJsonObject{
                                                  {"uuid", "o-17"}, {"status", "given"}, {"updated_at", 1800000000}}}}}}};
        stand.send(Base, sign(data, Base, change, 1001));
        if (refusal.isEmpty()) {
            QVERIFY(waitUntil([&] { return storedStatus(QStringLiteral("o-17")) == QStringLiteral("given"); }));
            QVERIFY(waitUntil([&] { return backSync.size() == 1; }));
            QVERIFY(waitUntil([&] { return stand.heardOn(Base + QStringLiteral("/confirm")).size() == 1; }));
            const QJsonObject confirmation = stand.heardOn(Base + QStringLiteral("/confirm")).first();
            QCOMPARE(confirmation.value("message_uuid").toString(), QStringLiteral("m-17"));
            QVERIFY(carriesProof(Secret, Base + QStringLiteral("/confirm"),
                                 stand.payloadsOn(Base + QStringLiteral("/confirm")).first()));
            QCOMPARE(devices.size(), 1);
            QCOMPARE(told(), unheard);
            return;
        }
        QVERIFY(waitUntil([&] { return !log.matching(refusal).isEmpty(); }));
        QTest::qWait(300); // a negative check: the refused message leaves no trace
        QCOMPARE(devices.size(), heartbeat == "signed" && secretHere ? 1 : 0);
        QCOMPARE(told(), unheard);
        // Staff are told of a terminal heard sealed, or of the broker: no other name.
        for (const QList<QVariant> &report : std::as_const(unheardSpy)) {
            // (An empty one is this terminal's own: its counters file was new.)
            const QString peer = report.at(1).toString();
            QVERIFY2(peer.isEmpty() || peer == QStringLiteral("на брокере 127.0.0.1")
                         || (peer == QLatin1String("pk-T2") && heartbeat == "signed"),
                     qPrintable(peer));
        }
        QCOMPARE(storedStatus(QStringLiteral("o-17")), QStringLiteral("created"));
        QCOMPARE(backSync.size(), 0);
        QCOMPARE(stand.heardOn(Base + QStringLiteral("/confirm")).size(), 0);
        QSqlQuery journal = AsyncSQLQuery::execSync(QStringLiteral("SELECT COUNT(*) FROM sync"), false);
        QVERIFY(journal.next());
        QCOMPARE(journal.value(0).toInt(), 0);
        for (const LogCapture::Record &record : log.records())
            QVERIFY(!record.message.contains(QString::fromLatin1(Secret)));
    }

    // A sealed message taken once is refused when it comes again, and when
    // its counter is one taken before; on another topic of the point it does
    // not open. Everything this terminal publishes with a secret (heartbeat,
    // data, confirmation) is sealed for its topic and names it inside.
    void aSignedMessageIsTakenOnce()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        LogCapture log;
        Stand stand(broker, true);
        stand.service->setPointSecret(Secret);
        HandedOn backSync(stand.service.get());
        stand.storeOrder(QStringLiteral("o-17"), QStringLiteral("created"));
        QVERIFY(stand.connectBoth());
        const QString heartbeatTopic = Base + QStringLiteral("/heartbeat");
        stand.send(heartbeatTopic, signedPayload(Secret, heartbeatTopic,
                                                 {{"from", "pk-T2"}, {"type", "terminal"}, {"uuid", "T2"},
                                                  {"name", "Касса 2"}, {"terminal_user_id", 7}},
                                                 5000));
        const auto change = [](const QString &status, qint64 updatedAt) {
            return QJsonObject{{"from", "pk-T2"},
                               {"message_uuid", status},
                               {"content", QJsonObject{{"order", QJsonArray{QJsonObject{{"uuid", "o-17"},
                                                                                        {"status", status},
                                                                                        {"updated_at", updatedAt}}}}}}};
        };
        const QByteArray given = signedPayload(Secret, Base, change("given", 1800000000), 5001);
        stand.send(Base, given);
        QVERIFY(waitUntil([&] { return backSync.size() == 1; }));
        stand.send(Base, given);
        stand.send(Base + QStringLiteral("/orders"), given);
        stand.send(Base, signedPayload(Secret, Base, change("packed", 1800000001), 5001));
        QVERIFY(waitUntil([&] { return stand.service->refusals().counted(QStringLiteral("replayed")) == 2; }));
        QVERIFY(waitUntil([&] {
            return stand.service->refusals().counted(QStringLiteral("does not open with the point secret")) == 1;
        }));
        QVERIFY(waitUntil([&] { return stand.heardOn(Base + QStringLiteral("/confirm")).size() == 1; }));
        QTest::qWait(300); // a negative check: the refused copies change nothing
        QCOMPARE(storedStatus(QStringLiteral("o-17")), QStringLiteral("given"));
        QCOMPARE(backSync.size(), 1);
        QCOMPARE(stand.heardOn(Base + QStringLiteral("/confirm")).size(), 1);

        stand.service->publish({journalRow(QStringLiteral("o-9"), {{"uuid", "o-9"}, {"status", "Ünïcode ✓"},
                                                                   {"amount", 12.5}, {"big", qint64(1) << 60}})});
        stand.service->forceSync();
        QVERIFY(waitUntil([&] { return !stand.heardOn(Base).isEmpty(); }));
        // The heartbeat of every 5 s, whichever came first after the peer subscribed.
        QVERIFY(waitUntil([&] { return !stand.heardOn(heartbeatTopic).isEmpty(); }, 2 * MqttSyncDBService::HeartbeatMs));
        for (const QString &topic : {Base, heartbeatTopic, Base + QStringLiteral("/confirm")}) {
            const QList<QByteArray> payloads = stand.payloadsOn(topic);
            QVERIFY2(!payloads.isEmpty(), qPrintable(topic));
            for (const QByteArray &payload : payloads) {
                QVERIFY2(carriesProof(Secret, topic, payload), payload.toHex().constData());
                // Nothing of it in the clear: not the sender, not a field.
                for (const QByteArray seen : {"pk-T1", "\"o-9\"", "status", "from"})
                    QVERIFY2(!payload.contains(seen), seen.constData());
            }
        }
        QCOMPARE(stand.heardOn(Base).constLast().value("content").toObject().value("order").toArray().first()
                     .toObject().value("status").toString(),
                 QStringLiteral("Ünïcode ✓"));
    }

    // A message taken before the receiver restarts is refused after it,
    // though still within its time window: nothing of it is applied or
    // handed on for the back office a second time. The heartbeat taken before
    // is refused too; a new message of the same sender is taken.
    void aMessageTakenBeforeARestartIsRefusedAfterIt()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        LogCapture log;
        Stand stand(broker, true);
        stand.service->setPointSecret(Secret);
        stand.storeOrder(QStringLiteral("o-17"), QStringLiteral("created"));
        stand.storeOrder(QStringLiteral("o-18"), QStringLiteral("created"));
        QVERIFY(stand.connectBoth());
        const QString heartbeatTopic = Base + QStringLiteral("/heartbeat");
        const QByteArray heartbeat = signedPayload(
            Secret, heartbeatTopic,
            {{"from", "pk-T2"}, {"type", "terminal"}, {"uuid", "T2"}, {"name", "Касса 2"}, {"terminal_user_id", 7}},
            5000);
        const auto change = [](const QString &order, const QString &status) {
            return QJsonObject{{"from", "pk-T2"},
                               {"message_uuid", order + status},
                               {"content", QJsonObject{{"order", QJsonArray{QJsonObject{{"uuid", order},
                                                                                        {"status", status},
                                                                                        {"updated_at", 1800000000}}}}}}};
        };
        const QByteArray given = signedPayload(Secret, Base, change("o-17", "given"), 5001);
        {
            HandedOn backSync(stand.service.get());
            stand.send(heartbeatTopic, heartbeat);
            stand.send(Base, given);
            QVERIFY(waitUntil([&] { return backSync.size() == 1; }));
        }
        QVERIFY(waitUntil([] { return storedStatus(QStringLiteral("o-17")) == QStringLiteral("given"); }));

        // The restart: the transport goes, and a new one takes up the same data folder.
        stand.service->stop();
        stand.service = std::make_unique<MqttSyncDBService>(&stand.app.env(), stand.app.core().logic());
        stand.service->setPointSecret(Secret);
        HandedOn backSync(stand.service.get());
        QSignalSpy heartbeats(stand.service.get(), &ILocalSyncDbService::heartbitDevice);
        QVERIFY(stand.runSubscribed());
        AsyncSQLQuery::execSync(QStringLiteral("UPDATE `order` SET status = 'created' WHERE uuid = 'o-17'"), false);

        stand.send(heartbeatTopic, heartbeat);
        stand.send(Base, given);
        QVERIFY(waitUntil([&] { return stand.service->refusals().counted(QStringLiteral("replayed")) == 2; }));
        // A message the sender signs after it is taken, and the replay before it was not.
        stand.send(Base, signedPayload(Secret, Base, change("o-18", "given"), 5002));
        // The broker keeps the order of one sender: the replay was refused before it.
        QVERIFY(waitUntil([&] { return storedStatus(QStringLiteral("o-18")) == "given" && !backSync.isEmpty(); }));
        QCOMPARE(backSync.size(), 1);
        QCOMPARE(storedStatus(QStringLiteral("o-17")), QStringLiteral("created"));
        QCOMPARE(heartbeats.size(), 0);
    }

    // A counter file found damaged at the start is logged and told to staff
    // once (a problem of this terminal, naming no peer); a message signed
    // before the start is refused, as it may have been taken before, and
    // one signed after it is taken.
    void aDamagedCounterFileIsToldOnceAndOpensNoReplay()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        LogCapture log;
        Stand stand(broker, true);
        {
            QFile file(MqttSyncDBService::counterFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("1800000000000 pk-T2\nsum 0000\n");
        }
        const qint64 before = QDateTime::currentMSecsSinceEpoch() - 1000;
        stand.service->setPointSecret(Secret);
        QSignalSpy unheard(stand.service.get(), &ILocalSyncDbService::peerUnheard);
        HandedOn backSync(stand.service.get());
        stand.storeOrder(QStringLiteral("o-17"), QStringLiteral("created"));
        QVERIFY(stand.connectBoth());
        stand.service->restart();
        QCOMPARE(unheard.size(), 1);
        QCOMPARE(unheard.first().at(0).value<PeerSyncHealth::Cause>(), PeerSyncHealth::Cause::CountersLost);
        QCOMPARE(unheard.first().at(1).toString(), QString());
        const QList<LogCapture::Record> lost = log.matching(QStringLiteral("[MQTT] op=counters status=lost file=damaged"));
        QCOMPARE(lost.size(), 1);
        QCOMPARE(lost.first().level, int(LogCritical));

        const QString heartbeatTopic = Base + QStringLiteral("/heartbeat");
        stand.send(heartbeatTopic, signedPayload(Secret, heartbeatTopic,
                                                 {{"from", "pk-T2"}, {"type", "terminal"}, {"uuid", "T2"},
                                                  {"name", "Касса 2"}, {"terminal_user_id", 7}},
                                                 QDateTime::currentMSecsSinceEpoch()));
        const auto change = [](const QString &status) {
            return QJsonObject{{"from", "pk-T2"},
                               {"message_uuid", status},
                               {"content", QJsonObject{{"order", QJsonArray{QJsonObject{{"uuid", "o-17"},
                                                                                        {"status", status},
                                                                                        {"updated_at", 1800000000}}}}}}};
        };
        // Signed before the start, with a counter never seen: refused.
        stand.send(Base, signedPayload(Secret, Base, change("given"), before + 5'000'000, before));
        QVERIFY(waitUntil([&] { return !log.matching("sealed before this terminal started").isEmpty(); }));
        stand.send(Base, signedPayload(Secret, Base, change("packed"), before + 6'000'000));
        // The broker keeps the order of one sender: the refusal came before it.
        QVERIFY(waitUntil([&] { return storedStatus(QStringLiteral("o-17")) == "packed" && !backSync.isEmpty(); }));
        QCOMPARE(backSync.size(), 1);
        QCOMPARE(unheard.size(), 1);
    }

    // A point secret shorter than 32 characters keeps the transport off, and the log says why.
    void aShortSecretKeepsTheTransportOff()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        LogCapture log;
        Stand stand(broker, true);
        stand.service->setPointSecret(QByteArray(31, 'x'));
        stand.service->run();
        QTest::qWait(300); // a negative check: no attempt follows
        QVERIFY(!stand.service->isConnected());
        QCOMPARE(stand.service->client().state(), MqttClient::Disconnected);
        QCOMPARE(log.matching("status=refused reason=short-secret min=32").size(), 1);
    }

    // A wrong password: the refusal is logged once, clearly and without the
    // password, and the attempts space out instead of following each other.
    void aRefusedLoginIsLoggedOnceAndRetriedEverLessOften()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        LogCapture log;
        Stand stand(broker, false, QStringLiteral("wr0ng-Pass"), 100);
        stand.service->run();
        QTest::qWait(2500);
        QVERIFY(!stand.service->isConnected());
        const int attempts = log.matching(QStringLiteral("op=stateChanged state=MqttClient::Connecting")).size();
        // 100 ms apart would be 25; doubling gives 0, 200, 600, 1400 ms.
        QVERIFY2(attempts >= 3 && attempts <= 5, qPrintable(QString::number(attempts)));
        const QList<LogCapture::Record> errors = log.matching(QStringLiteral("[MQTT] op=connect status=error"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().message.contains(QStringLiteral("NotAuthorized"))
                     || errors.first().message.contains(QStringLiteral("BadUsernameOrPassword")),
                 qPrintable(errors.first().message));
        QCOMPARE(errors.first().level, int(LogWarning));
        for (const LogCapture::Record &record : log.records())
            QVERIFY2(!record.message.contains(QStringLiteral("wr0ng-Pass")), qPrintable(record.message));
    }

    // The broker goes away: rows collected meanwhile wait, the terminal
    // reconnects by itself and sends them once; the other terminal, whose
    // session the broker kept, receives them.
    void aBrokerRestartLosesNothing()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        Stand stand(broker, false);
        QSignalSpy connection(stand.service.get(), &ILocalSyncDbService::connectedChanged);
        QVERIFY(stand.connectBoth());

        broker.stop();
        QVERIFY(waitUntil([&] { return !stand.service->isConnected(); }));
        stand.service->publish({journalRow(QStringLiteral("o-1"), {{"uuid", "o-1"}, {"status", "packaged"}})});
        QTest::qWait(MqttSyncDBService::DebounceMs + 200); // the quiet period passes while the broker is away
        QCOMPARE(stand.service->pendingCount(), 1);

        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        QVERIFY(waitUntil([&] { return stand.service->isConnected(); }));
        stand.peer.connectToHost();
        QVERIFY(waitUntil([&] { return !stand.heardOn(Base).isEmpty(); }, 6000));
        QTest::qWait(500); // a negative check: sent once
        QCOMPARE(stand.heardOn(Base).size(), 1);
        QCOMPARE(stand.heardOn(Base).first().value("content").toObject().value("order").toArray().first().toObject(),
                 (QJsonObject{{"uuid", "o-1"}, {"status", "packaged"}}));
        QCOMPARE(stand.service->pendingCount(), 0);
        QVERIFY(connection.size() >= 3);
    }

    // Stopped or switched off in the configuration, the transport disconnects
    // and tries no more; other changes while connected leave the connection as it is.
    void switchingOffStopsTheReconnection()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        LogCapture log;
        Stand stand(broker, false, QString::fromLatin1(MosquittoFixture::Password), 100);
        QVERIFY(stand.connectBoth());
        // Stopped, it stays away; started again, it connects.
        stand.service->stop();
        QVERIFY(!stand.service->isConnected());
        QTest::qWait(400); // a negative check: no attempt follows
        QCOMPARE(log.matching(QStringLiteral("state=MqttClient::Connecting")).size(), 1);
        stand.service->run();
        QVERIFY(waitUntil([&] { return stand.service->isConnected(); }));
        log.clear();
        // Other broker settings while connected are kept for the next start.
        MqttConfig moved = stand.app.env().mqttConfig.get();
        moved.host = QStringLiteral("127.0.0.2");
        stand.app.env().mqttConfig.set(moved);
        QTest::qWait(200); // a negative check: the connection stays
        QVERIFY(stand.service->isConnected());
        QCOMPARE(log.matching(QStringLiteral("state=MqttClient::Connecting")).size(), 0);
        MqttConfig off = stand.app.env().mqttConfig.get();
        off.enabled = false;
        stand.app.env().mqttConfig.set(off);
        QVERIFY(!stand.service->isConnected());
        log.clear();
        QTest::qWait(500); // a negative check: no attempt follows
        QCOMPARE(log.matching(QStringLiteral("state=MqttClient::Connecting")).size(), 0);
        stand.service->publish({journalRow(QStringLiteral("o-1"), {{"uuid", "o-1"}})});
        QCOMPARE(stand.service->pendingCount(), 0);
    }
    // A broker address that drops connection requests holds an attempt in
    // the kernel's retries for minutes: the corrected settings replace it at
    // once and connect within seconds.
    void aSettingsChangeReplacesAnAttemptUnderWay()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        FullListener silent;
        QVERIFY2(silent.isFull(), qPrintable(silent.errorString()));
        Stand stand(broker, false);
        MqttConfig config = stand.app.env().mqttConfig.get();
        config.port = silent.port();
        stand.app.env().mqttConfig.set(config);
        stand.service->run();
        QVERIFY(waitUntil([&] { return stand.service->client().state() == MqttClient::Connecting; }));
        QTest::qWait(500); // the attempt is well under way, in the kernel's retries
        QCOMPARE(stand.service->client().state(), MqttClient::Connecting);
        QElapsedTimer clock;
        clock.start();
        config.port = broker.port();
        stand.app.env().mqttConfig.set(config);
        // Held by the attempt, it would wait for its connect timeout, or the kernel's two minutes.
        QVERIFY(waitUntil([&] { return stand.service->isConnected(); }, MqttClient::ConnectTimeoutMs));
        qInfo("connected %lld ms after the settings changed", qlonglong(clock.elapsed()));
        QVERIFY2(clock.elapsed() < MqttClient::ConnectTimeoutMs / 3, qPrintable(QString::number(clock.elapsed())));
    }

    // A broker that speaks only MQTT 3.1.1 is told no size bound: staff see
    // it while the fall-back lasts, and a message over the bound is refused
    // before anything is read of it.
    void aBrokerWithoutTheSizeBoundIsToldToStaff()
    {
        MosquittoFixture unused;
        OlderBroker older;
        QVERIFY(older.isListening());
        LogCapture log;
        Stand stand(unused, false);
        MqttConfig config = stand.app.env().mqttConfig.get();
        config.port = older.serverPort();
        QSignalSpy unheard(stand.service.get(), &ILocalSyncDbService::peerUnheard);
        // The settings run the transport.
        stand.app.env().mqttConfig.set(config);
        QVERIFY(waitUntil([&] { return stand.service->isConnected(); }));
        QCOMPARE(older.levels(), (QList<int>{5, 4}));
        QVERIFY(waitUntil([&] { return !unheard.isEmpty(); }));
        QCOMPARE(unheard.first().at(0).value<PeerSyncHealth::Cause>(), PeerSyncHealth::Cause::SizeBoundOff);
        QCOMPARE(unheard.first().at(1).toString(), QStringLiteral("127.0.0.1:%1").arg(older.serverPort()));

        older.publishToAll(Base, QByteArray(MqttSyncDBService::MaxPacketBytes + 1, '{'));
        // What this wait stands for is a message never refused; 8 MiB crossing a loaded machine takes seconds.
        QVERIFY(waitUntil([&] { return stand.service->refusals().counted(QStringLiteral("payload too large")) == 1; },
                          30000));
        QVERIFY(stand.service->isConnected());
    }

    // Two terminals started with one terminal id push each other off the
    // broker, which tells each that its session was taken over: every
    // push-off is counted, logged one line a minute, and staff are told,
    // naming the id; the terminal keeps reconnecting.
    void twoTerminalsWithOneIdAreToldToStaff()
    {
        MosquittoFixture unused;
        OlderBroker broker;
        QVERIFY(broker.isListening());
        broker.setTakesVersion5(true);
        LogCapture log;
        Stand stand(unused, false);
        QSignalSpy unheard(stand.service.get(), &ILocalSyncDbService::peerUnheard);
        MqttConfig config = stand.app.env().mqttConfig.get();
        config.port = broker.serverPort();
        stand.app.env().mqttConfig.set(config);
        for (int pushOffs = 1; pushOffs <= 3; ++pushOffs) {
            QVERIFY(waitUntil([&] { return stand.service->isConnected(); }));
            broker.takeSessionsOver();
            QVERIFY(waitUntil([&] { return stand.service->pushOffs() == pushOffs; }));
        }
        QCOMPARE(log.matching(QStringLiteral("reason=pushed off the broker by a client with this terminal's id")).size(), 1);
        QVERIFY(!unheard.isEmpty());
        QCOMPARE(unheard.first().at(0).value<PeerSyncHealth::Cause>(), PeerSyncHealth::Cause::TerminalIdTwice);
        QCOMPARE(unheard.first().at(1).toString(), QStringLiteral("pk-T1"));
        QVERIFY(waitUntil([&] { return stand.service->isConnected(); }));
    }

    void twoRunsWithOneIdAreToldToStaffOnMosquitto_data()
    {
        QTest::addColumn<bool>("sealed");
        QTest::newRow("plain") << false;
        QTest::newRow("sealed") << true;
    }

    // The system's mosquitto pushes a client off for another with its id
    // without saying why: the two runs hear each other's announcement on
    // their presence topic, and each tells staff, naming the id. A restart
    // of the terminal (a former run's announcement still at the broker) is no
    // second terminal.
    void twoRunsWithOneIdAreToldToStaffOnMosquitto()
    {
        QFETCH(bool, sealed);
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        Stand stand(broker, false);
        const auto startRun = [&] {
            auto run = std::make_unique<MqttSyncDBService>(&stand.app.env(), stand.app.core().logic());
            run->setPointSecret(sealed ? Secret : QByteArray());
            return run;
        };
        // How many announcements a run heard on its presence topic (its own among them).
        const auto announcements = [](const QSignalSpy &heard, const MqttSyncDBService &run) {
            return std::count_if(heard.cbegin(), heard.cend(),
                                 [&](const QList<QVariant> &args) { return args.at(1) == run.presenceTopic(); });
        };

        stand.service = startRun();
        QSignalSpy formerHeard(&stand.service->client(), &MqttClient::messageReceived);
        stand.service->run();
        QVERIFY(waitUntil([&] { return announcements(formerHeard, *stand.service) >= 1; }));
        stand.service->stop();

        // The restart: the former announcement, then its own, and no notice.
        stand.service = startRun();
        QSignalSpy unheard(stand.service.get(), &ILocalSyncDbService::peerUnheard);
        QSignalSpy heard(&stand.service->client(), &MqttClient::messageReceived);
        stand.service->run();
        QVERIFY(waitUntil([&] { return announcements(heard, *stand.service) >= 2; }));
        QVERIFY(stand.service->isConnected());
        QCOMPARE(stand.service->twinsHeard(), qint64(0));
        QVERIFY(unheard.isEmpty());

        // A second terminal with the same id.
        std::unique_ptr<MqttSyncDBService> twin = startRun();
        QSignalSpy twinUnheard(twin.get(), &ILocalSyncDbService::peerUnheard);
        twin->run();
        QVERIFY(waitUntil([&] { return stand.service->twinsHeard() > 0 && twin->twinsHeard() > 0; }, 20000));
        for (const QSignalSpy *told : {&unheard, &twinUnheard}) {
            QVERIFY(!told->isEmpty());
            QCOMPARE(told->first().at(0).value<PeerSyncHealth::Cause>(), PeerSyncHealth::Cause::TerminalIdTwice);
            QCOMPARE(told->first().at(1).toString(), QStringLiteral("pk-T1"));
        }
        QCOMPARE(stand.service->pushOffs(), qint64(0));
        twin->stop();
    }

    // A counters file that cannot be written refuses the messages it cannot
    // record, and its failures are logged one line a minute, not one a message.
    void anUnwritableCountersFileIsLoggedOnceAMinute()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        LogCapture log;
        Stand stand(broker, false);
        // A folder where the file should be: no write of it succeeds.
        QVERIFY(QDir().mkpath(MqttSyncDBService::counterFile()));
        stand.service->setPointSecret(Secret);
        QVERIFY(stand.connectBoth());
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < 20; ++i)
            stand.send(Base, signedPayload(Secret, Base, {{"from", "pk-T2"}, {"content", QJsonObject{}}}, now + i));
        QVERIFY(waitUntil([&] {
            return stand.service->refusals().counted(QStringLiteral("its counter could not be recorded")) == 20;
        }));
        QCOMPARE(log.matching(QStringLiteral("op=link status=error reason=counters file not written")).size(), 1);
        QVERIFY(stand.service->faults().counted(QStringLiteral("counters file not written")) >= 20);
        for (const LogCapture::Record &record : log.records())
            QVERIFY2(record.level != int(LogCritical) || record.message.contains(QLatin1String("status=lost")),
                     qPrintable(record.message));
        QVERIFY(QDir(MqttSyncDBService::counterFile()).removeRecursively());
    }

    // A member's flood of changes (80 messages a second, each taken and
    // applied) lets another change through within 3 s.
    void aChangeCrossesAMembersFlood()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        Stand stand(broker, false);
        stand.service->setPointSecret(Secret);
        stand.storeOrder(QStringLiteral("o-flood"), QStringLiteral("created"));
        stand.storeOrder(QStringLiteral("o-17"), QStringLiteral("created"));
        QVERIFY(stand.connectBoth());
        const QString heartbeatTopic = Base + QStringLiteral("/heartbeat");
        qint64 counter = QDateTime::currentMSecsSinceEpoch();
        stand.send(heartbeatTopic, signedPayload(Secret, heartbeatTopic,
                                                 {{"from", "pk-T2"}, {"type", "terminal"}, {"uuid", "T2"},
                                                  {"name", "Касса 2"}, {"terminal_user_id", 7}},
                                                 ++counter));
        const auto change = [](const QString &order, const QString &status, qint64 updatedAt) {
            return QJsonObject{{"from", "pk-T2"},
                               {"content", QJsonObject{{"order", QJsonArray{QJsonObject{{"uuid", order},
                                                                                        {"status", status},
                                                                                        {"updated_at", updatedAt}}}}}}};
        };
        int sent = 0;
        QTimer flood;
        flood.setInterval(50);
        QObject::connect(&flood, &QTimer::timeout, &flood, [&] {
            for (int i = 0; i < 4; ++i, ++sent)
                stand.send(Base, signedPayload(Secret, Base, change("o-flood", QString::number(sent), 1800000000 + sent),
                                               ++counter));
        });
        flood.start();
        QVERIFY(waitUntil([&] { return sent >= 80; }));
        QElapsedTimer clock;
        clock.start();
        stand.send(Base, signedPayload(Secret, Base, change("o-17", "given", 1800000000), ++counter));
        QVERIFY(waitUntil([&] { return storedStatus(QStringLiteral("o-17")) == QStringLiteral("given"); }, 10000));
        const qint64 crossed = clock.elapsed();
        flood.stop();
        qInfo("the change crossed in %lld ms through a flood of %d messages", qlonglong(crossed), sent);
        QVERIFY2(crossed < 3000, qPrintable(QString::number(crossed)));
    }
};

KV_TEST_GUILESS_MAIN(TestMqttSyncDBService)
#include "tst_mqttsyncdbservice.moc"
