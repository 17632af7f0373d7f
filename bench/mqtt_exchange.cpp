// Two terminals of one sales point, each a process with its own point
// database, synchronising through a real broker (the system's mosquitto on
// 127.0.0.1). Terminal A changes an order's status; the benchmark measures the
// time from the committed change on A until terminal B holds it and announces
// it (committed on B, the order table announced to its models).
//
// The other side is the least the exchange can cost by design: the change set
// A published in a first round, kept as it is, published raw by a plain MQTT
// client on A the same quiet period after the start (rows are sent 1500 ms
// after the last change of a burst) and received raw by a plain client on B.
// What lies between the two is this system's own work: journalling the row,
// collecting and encoding it, and on B checking, merging and committing the
// change set. Rounds alternate between the two sides; medians are printed.
//
// Usage: bench_mqtt_exchange [rounds]   (default 9)
// (re-executed as terminal B with "--terminal <broker port>")

#include "mosquittofixture.h"
#include "mqttterminal.h"
#include "terminalidentity.h"
#include "waituntil.h"
#include "services/syncdb/mqtt/mqttclient.h"
#include "services/syncdb/mqtt/mqttsyncdbservice.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

const QString RawTopic = QStringLiteral("bench/raw/");
// Where A's service publishes its change sets (domain "demo", point 5).
const QString DataTopic = QStringLiteral("demo/point/5");

// Microseconds of the system's monotonic clock: the same clock in both processes.
qint64 micros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

bool connectAndSubscribe(MqttClient &client, const QString &filter)
{
    client.connectToHost();
    if (!waitUntil([&] { return client.state() == MqttClient::Connected; }, 20000))
        return false;
    return filter.isEmpty() || client.subscribe(filter, 1);
}

// Terminal B: says "status <status> <µs>" when the order's new status is
// announced, "raw <round> <µs>" when a raw message arrives, and ends on "quit"
// (or the end of its input).
int runOther(quint16 port)
{
    MqttTerminal terminal(port, QStringLiteral("BB"), 2);
    QString last = MqttTerminal::storedStatus(MqttTerminal::Packed);
    QObject::connect(terminal.service.get(), &ILocalSyncDbService::updateEnvEntity, [&last](const QString &table) {
        const qint64 at = micros();
        const QString status = MqttTerminal::storedStatus(MqttTerminal::Packed);
        if (table != QLatin1String("order") || status == last)
            return;
        last = status;
        say(QStringLiteral("status %1 %2").arg(status).arg(at));
    });
    MqttClient raw;
    MosquittoFixture::aim(raw, port, QStringLiteral("bench-raw-in"));
    QObject::connect(&raw, &MqttClient::messageReceived, [](const QByteArray &, const QString &topic) {
        say(QStringLiteral("raw %1 %2").arg(topic.mid(RawTopic.size())).arg(micros()));
    });
    terminal.service->run();
    if (!connectAndSubscribe(raw, RawTopic + QLatin1Char('#'))
        || !waitUntil([&] { return terminal.service->isConnected(); }, 20000))
        return 2;
    QTest::qWait(200);
    say(QStringLiteral("ready"));
    // A plain event loop: a message is taken the moment its socket is readable.
    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&loop] {
        char buffer[64];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0 || QByteArray(buffer, int(got)).contains("quit"))
            loop.quit();
    });
    loop.exec();
    raw.disconnectFromHost();
    return 0;
}

class Bench
{
public:
    explicit Bench(quint16 port) : m_port(port) {}

    bool start()
    {
        m_other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_other.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--terminal"), QString::number(m_port)});
        return !line(QStringLiteral("ready")).isEmpty();
    }

    void stop()
    {
        m_other.write("quit\n");
        if (!m_other.waitForFinished(30000))
            m_other.kill();
    }

    // The time B's answer `prefix` carries, or -1 when it did not come within 60 s.
    qint64 answeredAt(const QString &prefix)
    {
        const QStringList words = line(prefix);
        return words.size() == 3 ? words.at(2).toLongLong() : -1;
    }

private:
    // Waits in a plain event loop, so A's timers and sockets are served the
    // moment they are due, as in the application.
    QStringList line(const QString &prefix)
    {
        QStringList found;
        QEventLoop loop;
        const auto look = [&] {
            while (found.isEmpty() && m_other.canReadLine()) {
                const QString said = QString::fromUtf8(m_other.readLine()).trimmed();
                if (said.startsWith(prefix))
                    found = said.split(QLatin1Char(' '));
            }
            if (!found.isEmpty() || m_other.state() == QProcess::NotRunning)
                loop.quit();
        };
        const QMetaObject::Connection reading = QObject::connect(&m_other, &QProcess::readyReadStandardOutput, look);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        QTimer::singleShot(0, &loop, look);
        loop.exec();
        QObject::disconnect(reading);
        return found;
    }

    quint16 m_port;
    QProcess m_other;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

int fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    applyTerminalIdentity();
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--terminal"))
        return runOther(quint16(arguments.at(2).toUInt()));
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 9;

    MosquittoFixture broker;
    if (!broker.start())
        return fail(qPrintable(broker.errorText()));
    MqttTerminal a(broker.port(), QStringLiteral("BA"), 1);
    a.service->run();
    if (!waitUntil([&] { return a.service->isConnected(); }, 20000))
        return fail("terminal A did not connect");
    MqttClient capture;
    MosquittoFixture::aim(capture, broker.port(), QStringLiteral("bench-capture"));
    QByteArray changeSet;
    QObject::connect(&capture, &MqttClient::messageReceived,
                     [&changeSet](const QByteArray &payload, const QString &) { changeSet = payload; });
    MqttClient rawOut;
    MosquittoFixture::aim(rawOut, broker.port(), QStringLiteral("bench-raw-out"));
    if (!connectAndSubscribe(capture, DataTopic) || !connectAndSubscribe(rawOut, QString()))
        return fail("the raw clients did not connect");
    Bench other(broker.port());
    if (!other.start())
        return fail("terminal B did not start");

    // A first change: B takes it, and its change set is the raw side's payload.
    if (!a.setStatus(MqttTerminal::Packed, QStringLiteral("w")) || other.answeredAt(QStringLiteral("status w")) < 0
        || !waitUntil([&] { return !changeSet.isEmpty(); }, 5000))
        return fail("the first change did not arrive");

    QList<double> exchange;
    QList<double> raw;
    for (int round = 0; round < rounds; ++round) {
        const QString status = QStringLiteral("r%1").arg(round);
        if (!a.setStatus(MqttTerminal::Packed, status))
            return fail("the status flow failed");
        const qint64 committed = micros();
        const qint64 arrived = other.answeredAt(QStringLiteral("status ") + status + QLatin1Char(' '));
        if (arrived < 0)
            return fail("a change did not arrive");
        exchange << double(arrived - committed) / 1000.0;

        const qint64 started = micros();
        QTimer::singleShot(MqttSyncDBService::DebounceMs, Qt::PreciseTimer, &rawOut,
                           [&] { rawOut.publish(RawTopic + QString::number(round), changeSet, 1); });
        const qint64 received = other.answeredAt(QStringLiteral("raw %1 ").arg(round));
        if (received < 0)
            return fail("a raw message did not arrive");
        raw << double(received - started) / 1000.0;
    }
    other.stop();

    const double exchangeMs = median(exchange);
    const double rawMs = median(raw);
    std::printf("rounds: %d (medians), change set of %lld bytes\n", rounds, qint64(changeSet.size()));
    std::printf("committed on A -> committed and announced on B: %9.1f ms\n", exchangeMs);
    std::printf("raw publish after %d ms quiet -> received on B: %9.1f ms (wire %.1f ms)\n",
                MqttSyncDBService::DebounceMs, rawMs, rawMs - MqttSyncDBService::DebounceMs);
    std::printf("ratio %.3f\n", exchangeMs / rawMs);
    return 0;
}
