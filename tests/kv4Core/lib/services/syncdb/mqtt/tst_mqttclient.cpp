// The broker client against a real broker: connection states, a round trip of
// QoS 1 messages, refused logins, an unreachable or restarted broker, TLS, the
// maximum packet size told to the broker, a broker without MQTT 5, and what
// a failed attempt says of its cause.

#include "fulllistener.h"
#include "mosquittofixture.h"
#include "olderbroker.h"
#include "testcaseregistry.h"
#include "waituntil.h"
#include "services/syncdb/mqtt/mqttclient.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <QHash>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

void configure(MqttClient &client, const MosquittoFixture &broker, const QString &password)
{
    client.setHostname(QStringLiteral("127.0.0.1"));
    client.setPort(broker.port());
    client.setUsername(QString::fromLatin1(MosquittoFixture::Login));
    client.setPassword(password);
}

QList<MqttClient::ClientState> states(const QSignalSpy &spy)
{
    QList<MqttClient::ClientState> result;
    for (const QList<QVariant> &call : spy)
        result << call.at(0).value<MqttClient::ClientState>();
    return result;
}

} // namespace

class TestMqttClient : public QObject
{
    Q_OBJECT
private:
    // Two clients of `broker`: the second receives what the first publishes.
    void roundTrip(MosquittoFixture &broker, const QString &caFile)
    {
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        MqttClient sender;
        MqttClient receiver;
        for (MqttClient *client : {&sender, &receiver}) {
            configure(*client, broker, QString::fromLatin1(MosquittoFixture::Password));
            client->setTls(!caFile.isEmpty(), caFile);
        }
        QSignalSpy senderStates(&sender, &MqttClient::stateChanged);
        QSignalSpy received(&receiver, &MqttClient::messageReceived);
        QSignalSpy acknowledged(&sender, &MqttClient::messageSent);
        sender.connectToHost();
        receiver.connectToHost();
        QVERIFY(waitUntil([&] {
            return sender.state() == MqttClient::Connected && receiver.state() == MqttClient::Connected;
        }));
        QCOMPARE(states(senderStates), (QList<MqttClient::ClientState>{MqttClient::Connecting, MqttClient::Connected}));
        QCOMPARE(sender.error(), MqttClient::NoError);
        QSignalSpy subscribed(&receiver, &MqttClient::subscribed);
        QVERIFY(receiver.subscribe(QStringLiteral("demo/point/5/#"), 1));
        // What is published before the broker granted the subscription would not reach the receiver.
        QVERIFY(waitUntil([&] { return subscribed.size() == 1; }));

        const QByteArray big(300 * 1024, 'x');
        const int first = sender.publish(QStringLiteral("demo/point/5"), "{\"a\":1}", 1, false);
        const int second = sender.publish(QStringLiteral("demo/point/5/heartbeat"), big, 1, false);
        QVERIFY(first >= 0 && second >= 0 && first != second);
        QVERIFY(waitUntil([&] { return received.size() == 2 && acknowledged.size() == 2; }));
        QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("{\"a\":1}"));
        QCOMPARE(received.at(0).at(1).toString(), QStringLiteral("demo/point/5"));
        QCOMPARE(received.at(1).at(0).toByteArray(), big);
        QCOMPARE(received.at(1).at(1).toString(), QStringLiteral("demo/point/5/heartbeat"));
        QCOMPARE(acknowledged.at(0).at(0).toInt(), first);

        // Outside the filter nothing arrives: once the broker has taken the
        // message, a while to show that it is not passed on.
        QVERIFY(sender.publish(QStringLiteral("demo/point/6"), "{}", 1, false) >= 0);
        QVERIFY(waitUntil([&] { return acknowledged.size() == 3; }));
        QTest::qWait(300);
        QCOMPARE(received.size(), 2);

        sender.disconnectFromHost();
        QCOMPARE(sender.state(), MqttClient::Disconnected);
        QCOMPARE(sender.publish(QStringLiteral("demo/point/5"), "{}", 1, false), -1);
        QCOMPARE(states(senderStates).last(), MqttClient::Disconnected);
    }

private Q_SLOTS:
    void messagesTravelBetweenTwoClients()
    {
        MosquittoFixture broker;
        roundTrip(broker, QString());
    }

    // The first TLS connections of a process, many at once on their threads:
    // each is set up whole and passes its certificate check. (This case runs
    // before any other TLS connection of the program.)
    void theFirstTlsConnectionsOfAProcessMayStartAtOnce()
    {
        MosquittoFixture broker(MosquittoFixture::Tls::On);
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        std::vector<std::unique_ptr<MqttClient>> clients;
        for (int i = 0; i < 8; ++i) {
            clients.push_back(std::make_unique<MqttClient>());
            configure(*clients.back(), broker, QString::fromLatin1(MosquittoFixture::Password));
            clients.back()->setClientId(QStringLiteral("first-tls-%1").arg(i));
            clients.back()->setTls(true, broker.caFile());
        }
        for (const auto &client : clients)
            client->connectToHost();
        const auto settled = [&] {
            return std::all_of(clients.begin(), clients.end(), [](const auto &client) {
                return client->state() == MqttClient::Connected || client->error() != MqttClient::NoError;
            });
        };
        QVERIFY(waitUntil(settled));
        for (const auto &client : clients) {
            QCOMPARE(client->error(), MqttClient::NoError);
            QCOMPARE(client->state(), MqttClient::Connected);
        }
    }

    void messagesTravelOverTlsWithTheBrokersCertificate()
    {
        MosquittoFixture broker(MosquittoFixture::Tls::On);
        roundTrip(broker, broker.caFile());
    }

    // The broker is told the largest packet a client takes and holds back a
    // larger one: the client never reads it, and what follows still arrives.
    void theBrokerHoldsBackWhatIsLargerThanTheClientTakes()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        MqttClient sender;
        MqttClient receiver;
        for (MqttClient *client : {&sender, &receiver})
            configure(*client, broker, QString::fromLatin1(MosquittoFixture::Password));
        receiver.setMaximumPacketSize(64 * 1024);
        QSignalSpy received(&receiver, &MqttClient::messageReceived);
        QSignalSpy subscribed(&receiver, &MqttClient::subscribed);
        QSignalSpy acknowledged(&sender, &MqttClient::messageSent);
        sender.connectToHost();
        receiver.connectToHost();
        QVERIFY(waitUntil([&] {
            return sender.state() == MqttClient::Connected && receiver.state() == MqttClient::Connected;
        }));
        QVERIFY(receiver.subscribe(QStringLiteral("demo/point/5/#"), 1));
        QVERIFY(waitUntil([&] { return subscribed.size() == 1; }));
        // Its payload alone at the bound, then over it, then a small one.
        QVERIFY(sender.publish(QStringLiteral("demo/point/5"), QByteArray(64 * 1024, 'a'), 1) >= 0);
        QVERIFY(sender.publish(QStringLiteral("demo/point/5"), QByteArray(1024 * 1024, 'b'), 1) >= 0);
        QVERIFY(sender.publish(QStringLiteral("demo/point/5"), "small", 1) >= 0);
        QVERIFY(waitUntil([&] { return acknowledged.size() == 3 && !received.isEmpty() &&
                                       received.constLast().at(0).toByteArray() == "small"; }));
        QCOMPARE(received.size(), 1);
        QCOMPARE(receiver.state(), MqttClient::Connected);
    }

    // A broker that refuses MQTT 5 is spoken to in MQTT 3.1.1 at once, in the
    // same attempt, and in MQTT 5 again at the next one. Told no bound, it
    // sends a message over the maximum packet size: the client drops it
    // unread and reports its size, and what follows still arrives.
    void aBrokerWithoutVersion5IsSpokenToInVersion311()
    {
        OlderBroker broker;
        QVERIFY(broker.isListening());
        MqttClient client;
        client.setHostname(QStringLiteral("127.0.0.1"));
        client.setPort(broker.serverPort());
        client.setClientId(QStringLiteral("pk-T1"));
        client.setCleanSession(false);
        client.setSessionExpiry(60);
        client.setMaximumPacketSize(64 * 1024);
        QSignalSpy errors(&client, &MqttClient::errorChanged);
        QSignalSpy received(&client, &MqttClient::messageReceived);
        QSignalSpy tooLarge(&client, &MqttClient::messageTooLarge);
        QVERIFY(client.speaksVersion5());
        client.connectToHost();
        QVERIFY(waitUntil([&] { return client.state() == MqttClient::Connected; }));
        QCOMPARE(broker.levels(), (QList<int>{5, 4}));
        QVERIFY(!client.speaksVersion5());
        QCOMPARE(errors.first().at(0).value<MqttClient::ClientError>(), MqttClient::InvalidProtocolVersion);
        QCOMPARE(client.error(), MqttClient::NoError);

        broker.publishToAll(QStringLiteral("demo/point/5"), QByteArray(64 * 1024 + 1, 'b'));
        broker.publishToAll(QStringLiteral("demo/point/5"), "small");
        QVERIFY(waitUntil([&] { return !received.isEmpty(); }));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().at(0).toByteArray(), QByteArray("small"));
        QCOMPARE(tooLarge.size(), 1);
        QCOMPARE(tooLarge.first().at(0).toString(), QStringLiteral("demo/point/5"));
        QCOMPARE(tooLarge.first().at(1).toLongLong(), 64 * 1024 + 1);

        client.disconnectFromHost();
        client.connectToHost();
        QVERIFY(waitUntil([&] { return client.state() == MqttClient::Connected; }));
        QCOMPARE(broker.levels(), (QList<int>{5, 4, 5, 4}));
    }

    // An attempt that fails says why, in the terms of its cause, and one
    // that hears nothing gives up at the connect timeout: a port that drops
    // connection requests, a TLS port that never answers.
    void aFailedAttemptNamesItsCause_data()
    {
        QTest::addColumn<QString>("broker");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<MqttClient::ClientError>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("closed port") << "closed" << false << MqttClient::TransportInvalid
                                     << "Connection refused";
        QTest::newRow("port that drops requests") << "full" << false << MqttClient::TimedOut
                                                  << "no answer from 127.0.0.1:";
        QTest::newRow("TLS port that never answers") << "mute" << true << MqttClient::TimedOut
                                                     << "no answer from 127.0.0.1:";
        QTest::newRow("unknown name") << "broker.invalid" << false << MqttClient::TransportInvalid
                                      << "broker name not resolved";
    }
    void aFailedAttemptNamesItsCause()
    {
        QFETCH(QString, broker);
        QFETCH(bool, tls);
        QFETCH(MqttClient::ClientError, error);
        QFETCH(QString, text);
        FullListener full;
        QVERIFY2(full.isFull(), qPrintable(full.errorString()));
        QTcpServer mute;
        QVERIFY(mute.listen(QHostAddress::LocalHost));
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 closedPort = closed.serverPort();
        closed.close();
        const QHash<QString, quint16> ports{{"closed", closedPort}, {"full", full.port()}, {"mute", mute.serverPort()}};

        MqttClient client;
        client.setHostname(ports.contains(broker) ? QStringLiteral("127.0.0.1") : broker);
        client.setPort(ports.value(broker, 1883));
        client.setTls(tls);
        client.setConnectTimeout(1000);
        QElapsedTimer clock;
        clock.start();
        client.connectToHost();
        // Waiting out the kernel's retries would take about two minutes.
        QVERIFY(waitUntil([&] { return client.state() == MqttClient::Disconnected; }, 30000));
        qInfo("ended after %lld ms: %s", qlonglong(clock.elapsed()), qPrintable(client.errorText()));
        QCOMPARE(client.error(), error);
        QVERIFY2(client.errorText().contains(text), qPrintable(client.errorText()));
    }

    // A client that goes while its connection is being made leaves the
    // handle to the thread making it: nothing waits, nothing is touched after.
    // The broker's address takes no connection: each attempt hangs in the
    // kernel's retries (about two minutes) until the test's end refuses it,
    // so a client that waited for its attempt would take that long.
    void aClientGoneMidConnectionWaitsForNothing()
    {
        FullListener silent;
        QVERIFY2(silent.isFull(), qPrintable(silent.errorString()));
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 20; ++i) {
            MqttClient client;
            client.setHostname(QStringLiteral("127.0.0.1"));
            client.setPort(silent.port());
            client.connectToHost();
            if (i % 2)
                QTest::qWait(1);
        }
        qInfo("20 clients gone mid-connection in %lld ms", qlonglong(clock.elapsed()));
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }

    // A broker whose certificate is not trusted is never connected to.
    void anUntrustedCertificateIsRefused()
    {
        MosquittoFixture broker(MosquittoFixture::Tls::On);
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        MqttClient client;
        configure(client, broker, QString::fromLatin1(MosquittoFixture::Password));
        client.setTls(true); // the system's certificates only
        QSignalSpy spy(&client, &MqttClient::stateChanged);
        client.connectToHost();
        QVERIFY(waitUntil([&] { return !spy.isEmpty() && client.state() == MqttClient::Disconnected; }));
        QTest::qWait(300); // a negative check: no later attempt gets through
        QCOMPARE(client.state(), MqttClient::Disconnected);
        QVERIFY(!states(spy).contains(MqttClient::Connected));
        QCOMPARE(client.error(), MqttClient::TransportInvalid);
    }

    // A wrong password ends the attempt with the broker's refusal; the
    // password appears in no error text.
    void aRefusedLoginEndsDisconnectedWithItsReason()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        MqttClient client;
        configure(client, broker, QStringLiteral("wrong-Secret"));
        QSignalSpy spy(&client, &MqttClient::stateChanged);
        client.connectToHost();
        QVERIFY(waitUntil([&] { return spy.size() == 2; }));
        QCOMPARE(states(spy), (QList<MqttClient::ClientState>{MqttClient::Connecting, MqttClient::Disconnected}));
        QVERIFY2(client.error() == MqttClient::NotAuthorized || client.error() == MqttClient::BadUsernameOrPassword,
                 qPrintable(client.errorText()));
        QVERIFY(!client.errorText().isEmpty());
        QVERIFY(!client.errorText().contains(QStringLiteral("wrong-Secret")));
        QTest::qWait(300);
        QCOMPARE(spy.size(), 2); // no attempt of its own
    }

    // No broker: the attempt fails; a broker that goes away is noticed, and
    // a new attempt connects once it is back.
    void anAbsentOrRestartedBrokerIsNoticed()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        broker.stop();
        MqttClient client;
        configure(client, broker, QString::fromLatin1(MosquittoFixture::Password));
        client.connectToHost();
        QVERIFY(waitUntil([&] { return client.state() == MqttClient::Disconnected; }));
        QCOMPARE(client.error(), MqttClient::TransportInvalid);

        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        client.connectToHost();
        QVERIFY(waitUntil([&] { return client.state() == MqttClient::Connected; }));
        QCOMPARE(client.error(), MqttClient::NoError);
        broker.stop();
        QVERIFY(waitUntil([&] { return client.state() == MqttClient::Disconnected; }));
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        client.connectToHost();
        QVERIFY(waitUntil([&] { return client.state() == MqttClient::Connected; }));
    }
};

KV_TEST_GUILESS_MAIN(TestMqttClient)
#include "tst_mqttclient.moc"
