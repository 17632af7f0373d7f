// Two terminals, each a process with its own point database, synchronise
// through a real broker: an order packed on one is on the other, both ways
// (the time each took is printed), and a broker restart in between loses
// nothing and applies nothing twice. The test re-executes itself as the second terminal
// ("--terminal <broker port> <folder>").

#include "childstacks.h"
#include "mosquittofixture.h"
#include "mqttterminal.h"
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

#include <cstdio>
#include <functional>

namespace {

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
int runTerminal(quint16 port, const QString &folder)
{
    applyTerminalIdentity();
    Terminal terminal(port, QStringLiteral("T2"), 12);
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
        m_other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_other.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--terminal"), QString::number(broker.port()), folder.path()});
        QVERIFY2(!line(QStringLiteral("ready"), 20000).isEmpty(), silence().constData());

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
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--terminal"))
        return runTerminal(quint16(arguments.at(2).toUInt()), arguments.at(3));
    TestMqttTwoTerminals test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mqtttwoterminals.moc"
