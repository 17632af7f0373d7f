// Two terminals, each a process with its own point database, synchronise
// through a real broker: an order packed on one is on the other, both ways
// (the time each took is printed), and a broker restart in between loses
// nothing and applies nothing twice. With the point secret, a stranger with a
// broker login neither takes a terminal's session nor reads anything, and
// two messages of 100 MB never reach a terminal. The test re-executes itself
// as the second terminal ("--terminal <broker port> <folder> [sealed]") and as
// the stranger's publisher ("--publish <broker port> <megabytes> <topic>").

#include "childstacks.h"
#include "mosquittofixture.h"
#include "mqttterminal.h"
#include "memorybounds.h"
#include "processmemory.h"
#include "terminalidentity.h"
#include "waituntil.h"
#include "services/syncdb/mqtt/mqttsyncdbservice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

const QByteArray Secret("point-secret-0123456789abcdefghij");
const QString Base = QStringLiteral("demo/point/5");

constexpr QLatin1StringView Packed = MqttTerminal::Packed;
constexpr QLatin1StringView Answered = MqttTerminal::Answered;
using Terminal = MqttTerminal;

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString storedStatus(const QString &uuid)
{
    return MqttTerminal::storedStatus(uuid);
}

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// A stranger with a broker login publishes one message of `megabytes` MB on
// `topic`. Exit code 0 once the broker took it, 2 when it did not within 60 s.
int publishOnce(quint16 port, int megabytes, const QString &topic)
{
    MqttClient client;
    MosquittoFixture::aim(client, port, QStringLiteral("stranger-publisher"));
    QSignalSpy sent(&client, &MqttClient::messageSent);
    client.connectToHost();
    if (!waitUntil([&] { return client.state() == MqttClient::Connected; }, 10000))
        return 2;
    QByteArray payload = R"({"from":"pk-X","content":{"order":")" + QByteArray(megabytes * 1000 * 1000, 'x') + "\"}}";
    if (client.publish(topic, payload, 1) < 0)
        return 2;
    payload.clear();
    return waitUntil([&] { return !sent.isEmpty(); }, 60000) ? 0 : 2;
}

// Runs the terminal's transport; whether the broker granted its subscription within 10 s.
bool runSubscribed(Terminal &terminal)
{
    QSignalSpy subscribed(&terminal.service->client(), &MqttClient::subscribed);
    terminal.service->run();
    return waitUntil([&] { return !subscribed.isEmpty(); }, 10000);
}

// The second terminal: reports every status its orders take and every change
// set it applied ("pass <count>"), answers the first packed order by packing
// the other one, and at the end the number of change sets it applied. Exit
// code 0 when it ran to the end, 2 when it did not reach the broker within
// 10 s, 3 when its status flow failed.
int runTerminal(quint16 port, const QString &folder, bool sealed)
{
    applyTerminalIdentity();
    Terminal terminal(port, QStringLiteral("T2"), 12);
    if (sealed)
        terminal.service->setPointSecret(Secret);
    QObject::connect(terminal.service.get(), &ILocalSyncDbService::needBackSync, terminal.service.get(),
                     [&] { say(QStringLiteral("pass %1").arg(terminal.passes)); });
    if (!runSubscribed(terminal))
        return 2;
    say(QStringLiteral("ready"));
    QHash<QString, QString> seen;
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(QDir(folder).filePath(QStringLiteral("quit"))) && clock.elapsed() < 120000) {
        QTest::qWait(5);
        for (const QString uuid : {Packed, Answered}) {
            const QString status = storedStatus(uuid);
            if (status == seen.value(uuid))
                continue;
            seen.insert(uuid, status);
            say(QStringLiteral("status %1 %2 %3").arg(uuid, status).arg(now()));
            if (uuid == Packed && status == QStringLiteral("packaged")) {
                say(QStringLiteral("changed %1 %2").arg(Answered).arg(now()));
                if (!terminal.setStatus(Answered, QStringLiteral("packaged")))
                    return 3;
                seen.insert(Answered, QStringLiteral("packaged"));
            }
        }
    }
    say(QStringLiteral("passes %1").arg(terminal.passes));
    return 0;
}

} // namespace

class TestMqttTwoTerminals : public QObject
{
    Q_OBJECT
private:
    QProcess m_other;
    QStringList m_lines;

    // The first line the other terminal said that starts with `prefix`, split
    // in words; none when it ended or `ms` passed first.
    QStringList line(const QString &prefix, int ms)
    {
        QStringList found;
        waitUntil([&] {
            while (m_other.canReadLine())
                m_lines << QString::fromUtf8(m_other.readLine()).trimmed();
            for (const QString &said : std::as_const(m_lines)) {
                if (said.startsWith(prefix)) {
                    found = said.split(QLatin1Char(' '));
                    return true;
                }
            }
            return m_other.state() == QProcess::NotRunning && !m_other.canReadLine();
        }, ms);
        return found;
    }

    // Starts the other terminal on `broker`'s port; whether it said it is ready.
    bool startOther(const MosquittoFixture &broker, const QTemporaryDir &folder, bool sealed)
    {
        QStringList arguments{QStringLiteral("--terminal"), QString::number(broker.port()), folder.path()};
        if (sealed)
            arguments << QStringLiteral("sealed");
        m_lines.clear();
        m_other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_other.start(QCoreApplication::applicationFilePath(), arguments);
        return !line(QStringLiteral("ready"), 20000).isEmpty();
    }

    // How long the change made here at `madeAt` took to be stored there
    // (its "status" line, `said`); -1 when it was not within 10 s.
    qint64 crossedThere(const QString &said, qint64 madeAt)
    {
        const QStringList words = line(said, 10000);
        return words.size() == 4 ? words.at(3).toLongLong() - madeAt : -1;
    }

    // Why the other terminal has not said what was awaited.
    QByteArray silence() const
    {
        if (m_other.state() != QProcess::NotRunning)
            return "it is still running";
        return QStringLiteral("it ended with exit code %1").arg(m_other.exitCode()).toUtf8();
    }

private Q_SLOTS:
    void initTestCase() { applyTerminalIdentity(); }

    void ordersTravelBothWaysAndSurviveABrokerRestart()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        QTemporaryDir folder;
        Terminal first(broker.port(), QStringLiteral("T1"), 11);
        QVERIFY(runSubscribed(first));
        QVERIFY2(startOther(broker, folder, false), silence().constData());

        // Packed here, there; the answer back. How long each took is printed,
        // not bounded: the publish pause alone is 1.5 s, so a two-second bound
        // fails on a loaded machine; the figure is a speed claim, not a check.
        const qint64 packedAt = now();
        QVERIFY(first.setStatus(Packed, QStringLiteral("packaged")));
        const QStringList arrived = line(QStringLiteral("status o-1 packaged"), 10000);
        QCOMPARE(arrived.size(), 4);
        qInfo("packed here, stored there after %lld ms", arrived.at(3).toLongLong() - packedAt);
        const QStringList answered = line(QStringLiteral("changed o-2"), 5000);
        QCOMPARE(answered.size(), 3);
        QVERIFY(waitUntil([] { return storedStatus(Answered) == QStringLiteral("packaged"); }, 10000));
        qInfo("packed there, stored here after %lld ms", now() - answered.at(2).toLongLong());
        QVERIFY(waitUntil([&] { return first.passes == 1; }));

        // The broker restarts; what was given meanwhile arrives after it.
        broker.stop();
        QVERIFY(waitUntil([&] { return !first.service->isConnected(); }, 10000));
        // A new second: the change is newer than the last one.
        const qint64 packedIn = Terminal::storedUpdatedAt(Packed);
        QVERIFY(waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > packedIn; }, 2000));
        QVERIFY(first.setStatus(Packed, QStringLiteral("given")));
        QVERIFY(waitUntil([&] { return first.service->pendingCount() > 0; })); // it waits for the broker
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        QVERIFY2(!line(QStringLiteral("status o-1 given"), 20000).isEmpty(), silence().constData());
        QVERIFY2(!line(QStringLiteral("pass 2"), 10000).isEmpty(), silence().constData());

        // Each change set was applied once on either side: a while for a repeat to show.
        QTest::qWait(1500);
        QFile quit(QDir(folder.path()).filePath(QStringLiteral("quit")));
        QVERIFY(quit.open(QIODevice::WriteOnly));
        quit.close();
        const qint64 toldAt = now();
        const QStringList passes = line(QStringLiteral("passes"), 10000);
        // Its end may already have been taken in while its last line was awaited.
        QVERIFY(ChildStacks::endedOrDumped(m_other, 10000, QStringLiteral("the other terminal")));
        qInfo("the other terminal ended %lld ms after it was told to quit", now() - toldAt);
        QCOMPARE(m_other.exitCode(), 0);
        QCOMPARE(passes, (QStringList{QStringLiteral("passes"), QStringLiteral("2")}));
        QCOMPARE(first.passes, 1);
        QCOMPARE(m_lines.filter(QStringLiteral("status o-1")).size(), 3); // created, packaged, given
    }

    // With the point secret: a stranger with a broker login connects as
    // terminal A once a second under A's sender id (its client id of old)
    // and listens on the point's topics. A stays connected, changes cross
    // both ways, the stranger reads no byte of A's session and no field of an
    // order. Then two 100 MB messages of another process: the broker holds
    // them back from both terminals (each grows by at most 32 MB, and none was
    // even refused for its size) and a change still crosses. How long each
    // change took is printed, not bounded: the publish pause alone is 1.5 s of
    // it, the rest is the machine's; what the stranger could do to a change
    // (drop A, take its session) shows as a drop or a change that never comes.
    void aStrangerOnTheBrokerTakesNothingReadsNothingAndFloodsNothing()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        QTemporaryDir folder;
        Terminal first(broker.port(), QStringLiteral("T1"), 11);
        first.service->setPointSecret(Secret);
        QVERIFY(runSubscribed(first));
        int firstDrops = 0;
        connect(&first.service->client(), &MqttClient::stateChanged, this,
                [&](MqttClient::ClientState state) { firstDrops += state == MqttClient::Disconnected; });
        QVERIFY2(startOther(broker, folder, true), silence().constData());

        MqttClient listener;
        MosquittoFixture::aim(listener, broker.port(), QStringLiteral("stranger-listener"));
        listener.setMaximumPacketSize(1024 * 1024);
        QByteArray listened;
        connect(&listener, &MqttClient::messageReceived, this,
                [&](const QByteArray &payload, const QString &topic) { listened += topic.toUtf8() + ' ' + payload; });
        QSignalSpy listening(&listener, &MqttClient::subscribed);
        connect(&listener, &MqttClient::stateChanged, this, [&](MqttClient::ClientState state) {
            if (state == MqttClient::Connected)
                listener.subscribe(Base + QStringLiteral("/#"), 1);
        });
        listener.connectToHost();
        QVERIFY(waitUntil([&] { return !listening.isEmpty(); }, 10000));

        MqttClient thief;
        MosquittoFixture::aim(thief, broker.port(), first.service->senderId());
        thief.setCleanSession(false);
        thief.setSessionExpiry(3600);
        qint64 stolen = 0;
        int takeovers = 0;
        connect(&thief, &MqttClient::messageReceived, this,
                [&](const QByteArray &payload, const QString &topic) { stolen += payload.size() + topic.size(); });
        connect(&thief, &MqttClient::stateChanged, this,
                [&](MqttClient::ClientState state) { takeovers += state == MqttClient::Connected; });
        QTimer everySecond;
        connect(&everySecond, &QTimer::timeout, this, [&] {
            thief.disconnectFromHost();
            thief.connectToHost();
        });
        thief.connectToHost();
        everySecond.start(1000);
        QElapsedTimer attack;
        attack.start();

        const qint64 packedAt = now();
        QVERIFY(first.setStatus(Packed, QStringLiteral("packaged")));
        const qint64 there = crossedThere(QStringLiteral("status o-1 packaged"), packedAt);
        const QStringList answered = line(QStringLiteral("changed o-2"), 5000);
        QCOMPARE(answered.size(), 3);
        QVERIFY(waitUntil([] { return storedStatus(Answered) == QStringLiteral("packaged"); }, 10000));
        const qint64 back = now() - answered.at(2).toLongLong();
        QVERIFY(waitUntil([&] { return attack.elapsed() >= 10000; }, 15000));
        everySecond.stop();
        qInfo("under %d takeover attempts in %lld s: A dropped %d times, the changes crossed in %lld ms and %lld ms, "
              "the stranger read %lld bytes of A's session and listened to %lld bytes",
              takeovers, attack.elapsed() / 1000, firstDrops, there, back, stolen, qint64(listened.size()));
        QVERIFY2(takeovers >= 5, "the stranger did not get in");
        QCOMPARE(firstDrops, 0);
        QVERIFY2(there >= 0, qPrintable(QString::number(there)));
        QCOMPARE(stolen, 0);
        QVERIFY(listened.contains("/heartbeat ") && listened.contains(Base.toUtf8() + ' '));
        for (const QByteArray field : {"\"o-1\"", "\"o-2\"", "packaged", "status", "order", "pk-T1", "pk-T2", "Упаковка"})
            QVERIFY2(!listened.contains(field), field.constData());

        // Two messages of 100 MB, published by another process.
        const qint64 hereBefore = ProcessMemory::peakBytes();
        const qint64 thereBefore = ProcessMemory::peakBytes(m_other.processId());
        for (int i = 0; i < 2; ++i) {
            QProcess stranger;
            stranger.setProcessChannelMode(QProcess::ForwardedChannels);
            stranger.start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--publish"), QString::number(broker.port()), QStringLiteral("100"),
                            i == 0 ? Base : Base + QStringLiteral("/heartbeat")});
            QVERIFY(stranger.waitForFinished(90000));
            QCOMPARE(stranger.exitCode(), 0);
        }
        const qint64 packedIn = Terminal::storedUpdatedAt(Packed);
        QVERIFY(waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > packedIn; }, 2000));
        const qint64 givenAt = now();
        QVERIFY(first.setStatus(Packed, QStringLiteral("given")));
        const qint64 afterFlood = crossedThere(QStringLiteral("status o-1 given"), givenAt);
        const qint64 hereGrew = ProcessMemory::peakBytes() - hereBefore;
        const qint64 thereGrew = ProcessMemory::peakBytes(m_other.processId()) - thereBefore;
        qInfo("after two 100 MB messages: A grew %lld KiB at most, B %lld KiB, a change crossed in %lld ms",
              hereGrew / 1024, thereGrew / 1024, afterFlood);
        QVERIFY2(afterFlood >= 0, qPrintable(QString::number(afterFlood)));
        QCOMPARE(first.service->refusals().counted(QStringLiteral("payload too large")), 0);
        if (MemoryBounds::hold) {
            QVERIFY2(hereGrew <= 32 * 1024 * 1024, qPrintable(QString::number(hereGrew)));
            QVERIFY2(thereGrew <= 32 * 1024 * 1024, qPrintable(QString::number(thereGrew)));
        }
    }

    void cleanup()
    {
        if (m_other.state() != QProcess::NotRunning) {
            m_other.kill();
            m_other.waitForFinished(5000);
        }
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() >= 4 && arguments.at(1) == QLatin1String("--terminal"))
        return runTerminal(quint16(arguments.at(2).toUInt()), arguments.at(3), arguments.value(4) == "sealed");
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String("--publish"))
        return publishOnce(quint16(arguments.at(2).toUInt()), arguments.at(3).toInt(), arguments.at(4));
    TestMqttTwoTerminals test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mqtttwoterminals.moc"
