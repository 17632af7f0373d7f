// Terminals of one sales point as programs of their own (tests/peerterminal),
// holding the point secret, and a stranger written here that does not: a relay
// between two terminals that passes, records, plays back and changes what they
// send, and a sender of one large first message.

#include "backofficefixture.h"
#include "largeframedialler.h"
#include "memorybounds.h"
#include "peermessages.h"
#include "peernetwork.h"
#include "testcaseregistry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>
#include <memory>

namespace {
const QString Secret = QStringLiteral("s3cret-of-the-point-0123456789abcdef");
const QString Order1 = QStringLiteral("7d1c2b3a-0000-4000-8000-000000005001");

using Terminal = PeerNetwork::Terminal;

QStringList secretArgs(bool discovery = true)
{
    QStringList args{QStringLiteral("--secret"), Secret};
    // The last value given wins: port 0 switches discovery off, so the
    // terminals meet only where they are told to dial.
    if (!discovery)
        args << QStringLiteral("--discovery-port") << QStringLiteral("0");
    return args;
}

bool answers(Terminal &terminal, const QString &command, const QString &expected, int ms = 20000)
{
    return PeerNetwork::waitUntil([&] { return terminal.command(command) == expected; }, ms);
}

// Whether every terminal answers `command` with `expected` each time it is asked for `ms`.
bool keeps(const QList<Terminal *> &terminals, const QString &command, const QString &expected, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        for (Terminal *terminal : terminals) {
            if (terminal->command(command) != expected)
                return false;
        }
        QTest::qWait(50);
    }
    return true;
}

// The number a terminal answers to `command` ("dropped 2": 2).
int counted(Terminal &terminal, const QString &command)
{
    return terminal.command(command).section(QLatin1Char(' '), 1).toInt();
}

// The resident memory of process `pid`, in bytes.
qint64 residentBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// The stranger between two ends: each connection made to it is passed on to
// `target` as it comes, both ways, and recorded. `towardListener` may change
// what goes from the dialler to the listener, one chunk at a time.
class Relay : public QObject
{
public:
    explicit Relay(quint16 target) : m_target(target)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *in = m_server.nextPendingConnection())
                pass(in);
        });
    }

    quint16 port() const { return m_server.serverPort(); }

    std::function<QByteArray(const QByteArray &)> towardListener;
    // Everything the diallers sent, one entry per connection.
    QList<QByteArray> fromDiallers;
    QByteArray allPassed;
    int opened = 0;
    int ended = 0;

private:
    void pass(QTcpSocket *in)
    {
        ++opened;
        const qsizetype index = fromDiallers.size();
        fromDiallers << QByteArray();
        auto *out = new QTcpSocket(in);
        out->connectToHost(QHostAddress::LocalHost, m_target);
        connect(in, &QTcpSocket::readyRead, this, [this, in, out, index] {
            QByteArray chunk = in->readAll();
            fromDiallers[index] += chunk;
            allPassed += chunk;
            if (towardListener)
                chunk = towardListener(chunk);
            out->write(chunk);
        });
        connect(out, &QTcpSocket::readyRead, this, [this, in, out] {
            const QByteArray chunk = out->readAll();
            allPassed += chunk;
            in->write(chunk);
        });
        const auto end = [this, in, out] {
            if (in->property("ended").toBool())
                return;
            in->setProperty("ended", true);
            ++ended;
            out->abort();
            in->abort();
            in->deleteLater();
        };
        connect(in, &QTcpSocket::disconnected, this, end);
        connect(out, &QTcpSocket::disconnected, this, end);
        connect(out, &QTcpSocket::errorOccurred, this, end);
    }

    quint16 m_target;
    QTcpServer m_server;
};

// A text frame as a dialler sends it on a plain WebSocket (masked).
QByteArray maskedTextFrame(const QByteArray &text)
{
    QByteArray frame("\x81", 1);
    frame += char(0x80 | 126);
    frame += char((text.size() >> 8) & 0xff);
    frame += char(text.size() & 0xff);
    const QByteArray mask("\x11\x22\x33\x44", 4);
    frame += mask;
    for (qsizetype i = 0; i < text.size(); ++i)
        frame += char(text.at(i) ^ mask.at(i % 4));
    return frame;
}
} // namespace

class TestPeerLinkSecurity : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The stranger has terminal A dial it while A and B are linked, and passes
    // A's connection on to B: A finds that the far end is B, which it holds
    // already, and gives no key, so B completes no handshake, serves nothing
    // and runs nothing; the link A–B stays, on both sides. What A sent, played
    // back to B on a connection of the stranger's own, proves nothing either.
    void aRelayedLinkProvesNothingToTheStranger()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        Terminal &a = network.start(QStringLiteral("T1"), 1, secretArgs());
        Terminal &b = network.start(QStringLiteral("T2"), 2, secretArgs());
        // They found each other through their signed announcements.
        QVERIFY(answers(a, QStringLiteral("peers"), QStringLiteral("peers 1")));
        QVERIFY(answers(b, QStringLiteral("peers"), QStringLiteral("peers 1")));
        // Both dialled at once: of the two links one stays, and the other may
        // count as dropped. What counts is what is dropped from here on.
        QVERIFY(keeps({&a, &b}, QStringLiteral("peers"), QStringLiteral("peers 1"), 500));
        const int droppedA = counted(a, QStringLiteral("dropped"));
        const int droppedB = counted(b, QStringLiteral("dropped"));

        Relay stranger(b.port);
        QCOMPARE(a.command(QStringLiteral("dial 127.0.0.1 %1").arg(stranger.port())), QStringLiteral("dialling"));
        QVERIFY(PeerNetwork::waitUntil([&] { return stranger.ended >= 1; }, 10000));

        QTcpSocket replay;
        replay.connectToHost(QHostAddress::LocalHost, b.port);
        QVERIFY(replay.waitForConnected(5000));
        replay.write(stranger.fromDiallers.first());
        QVERIFY(PeerNetwork::waitUntil([&] { return replay.state() == QAbstractSocket::UnconnectedState; }, 10000));

        QVERIFY(keeps({&a, &b}, QStringLiteral("peers"), QStringLiteral("peers 1"), 1000));
        QCOMPARE(counted(a, QStringLiteral("dropped")), droppedA);
        QCOMPARE(counted(b, QStringLiteral("dropped")), droppedB);
        // Nothing of the peer protocol crossed the stranger in the clear.
        QVERIFY(!stranger.allPassed.contains("\"type\""));
        QVERIFY(!replay.readAll().contains("\"type\""));
        // The link A–B still carries what A changes.
        QCOMPARE(a.command("set " + Order1 + " after-relay"), QStringLiteral("ok"));
        QVERIFY(answers(b, "status " + Order1, QStringLiteral("status after-relay"), 10000));
    }

    // A and B meet only through the stranger, which passes their link on
    // untouched until it changes one chunk of what A sends: a byte changed, a
    // frame of its own added (a run of "order_status" that would set
    // "injected"), or a chunk played again. B refuses it and closes the link,
    // so nothing of it is taken; A dials again and the link comes back.
    void aFrameChangedOnAProvenLinkIsRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a byte changed") << "byte";
        QTest::newRow("a frame added") << "added";
        QTest::newRow("a chunk played again") << "again";
    }
    void aFrameChangedOnAProvenLinkIsRefused()
    {
        QFETCH(QString, change);
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        Terminal &a = network.start(QStringLiteral("T1"), 1, secretArgs(false));
        Terminal &b = network.start(QStringLiteral("T2"), 2, secretArgs(false));
        Relay stranger(b.port);
        QCOMPARE(a.command(QStringLiteral("dial 127.0.0.1 %1").arg(stranger.port())), QStringLiteral("dialling"));
        QVERIFY(answers(a, QStringLiteral("peers"), QStringLiteral("peers 1")));
        QVERIFY(answers(b, QStringLiteral("peers"), QStringLiteral("peers 1")));
        QVERIFY(!stranger.allPassed.contains("\"type\""));

        const QJsonObject run{{"type", "request"},
                              {"cmd", "runFlow"},
                              {"from", "pk-T1"},
                              {"request_id", "r-1"},
                              {"payload", QJsonObject{{"flow", "order_status"},
                                                      {"args", QJsonObject{{"uuid", Order1}, {"statusName", "injected"}}}}}};
        const QByteArray injected = maskedTextFrame(PeerMessages::text(run).toUtf8());
        bool armed = true;
        stranger.towardListener = [&](const QByteArray &chunk) {
            if (!armed)
                return chunk;
            armed = false;
            if (change == QLatin1String("byte")) {
                QByteArray changed = chunk;
                changed[changed.size() - 1] = char(changed.at(changed.size() - 1) ^ 0x01);
                return changed;
            }
            return change == QLatin1String("added") ? chunk + injected : chunk + chunk;
        };
        QCOMPARE(a.command("set " + Order1 + " changed-by-a"), QStringLiteral("ok"));
        QVERIFY(PeerNetwork::waitUntil([&] { return counted(b, QStringLiteral("dropped")) >= 1; }, 10000));
        QVERIFY(!armed);
        // The change comes over the link A dials again, and nothing else does.
        QVERIFY(answers(b, "status " + Order1, QStringLiteral("status changed-by-a"), 20000));
        // A may still hold the closed link for a moment: the link that counts
        // is the one after A has seen it close.
        QVERIFY(PeerNetwork::waitUntil([&] { return counted(a, QStringLiteral("dropped")) >= 1; }, 10000));
        QVERIFY(answers(a, QStringLiteral("peers"), QStringLiteral("peers 1")));
        QVERIFY(!stranger.allPassed.contains("injected") || change == QLatin1String("added"));
        QCOMPARE(b.command("status " + Order1), QStringLiteral("status changed-by-a"));
    }

    // Until a link is proven nothing larger than a handshake is read: a
    // 60 MB first message closes the link, and the terminal's memory grows by
    // less than 10 MB meanwhile, without a secret (plain WebSocket), with one
    // from a stranger (60 MB of bytes where the TLS handshake belongs) and with
    // one from a dialler that proved the secret but sent no handshake first.
    void nothingLargeBeforeTheProof_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::newRow("no secret, WebSocket") << "plain";
        QTest::newRow("secret, stranger") << "stranger";
        QTest::newRow("secret, proven dialler") << "proven";
    }
    void nothingLargeBeforeTheProof()
    {
        QFETCH(QString, sender);
        constexpr qint64 Size = 60 * 1024 * 1024;
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        const bool plain = sender == QLatin1String("plain");
        Terminal &t = network.start(QStringLiteral("T1"), 1,
                                    plain ? QStringList{QStringLiteral("--discovery-port"), QStringLiteral("0")}
                                          : secretArgs(false));
        const qint64 before = residentBytes(t.pid);
        QVERIFY(before > 0);
        qint64 peak = before;

        // The frame goes out as the link takes it: its header first, then
        // its payload a chunk at a time, so the terminal sees the header at
        // once however busy the machine (a whole 60 MB frame, masked and
        // sealed before its first byte leaves, took this side seconds).
        std::unique_ptr<LargeFrameDialler> dialler;
        QTcpSocket raw;
        bool rawEnded = false;
        connect(&raw, &QTcpSocket::disconnected, this, [&] { rawEnded = true; });
        if (sender == QLatin1String("stranger")) {
            raw.connectToHost(QHostAddress::LocalHost, t.port);
            QVERIFY(raw.waitForConnected(5000));
            raw.write(QByteArray(Size, 'x'));
        } else {
            dialler = std::make_unique<LargeFrameDialler>(t.port, Size, plain ? QByteArray() : Secret.toUtf8(),
                                                          QStringLiteral("pk-X9"));
        }
        const auto ended = [&] { return dialler ? dialler->ended() : rawEnded; };
        QElapsedTimer clock;
        clock.start();
        while (!ended() && clock.elapsed() < 30000) {
            peak = qMax(peak, residentBytes(t.pid));
            QTest::qWait(5);
        }
        peak = qMax(peak, residentBytes(t.pid));
        QVERIFY2(ended(), "the link stayed open");
        qInfo("%s: closed after %lld ms (%lld ms after the header, %lld KiB of the payload sent), memory %lld KiB "
              "before, %lld KiB at most (+%lld KiB)",
              qPrintable(sender), clock.elapsed(), dialler ? dialler->closedAfterMs() : -1,
              dialler ? dialler->payloadSent() / 1024 : -1, before / 1024, peak / 1024, (peak - before) / 1024);
        if (dialler) {
            // The link was taken as a WebSocket and closed at the frame's header, long before its end.
            QVERIFY(dialler->upgraded());
            QVERIFY2(dialler->payloadSent() < Size / 2, qPrintable(QString::number(dialler->payloadSent())));
        }
        if (MemoryBounds::hold)
            QVERIFY2(peak - before < 10 * 1024 * 1024, qPrintable(QString::number(peak - before)));
        QVERIFY(t.isRunning());
        QCOMPARE(t.command(QStringLiteral("peers")), QStringLiteral("peers 0"));
    }

    // A stranger (tests/peerstranger) floods the discovery port of two linked
    // terminals from 250 addresses with datagrams none of them takes, then
    // holds as many idle connections to one terminal's peer port as it can,
    // opening a new one for each closed: the terminal answers throughout,
    // its memory grows by little and falls back once the flood is over, staff
    // and the signal hear of each cause at most once a second, and the two
    // stay linked and keep exchanging.
    void aFloodFromManyAddressesChangesNothing_data()
    {
        QTest::addColumn<QString>("flood");
        QTest::newRow("datagrams") << "datagrams";
        QTest::newRow("idle connections") << "connections";
    }
    void aFloodFromManyAddressesChangesNothing()
    {
        QFETCH(QString, flood);
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        Terminal &a = network.start(QStringLiteral("T1"), 1, secretArgs());
        Terminal &b = network.start(QStringLiteral("T2"), 2, secretArgs());
        QVERIFY(answers(a, QStringLiteral("peers"), QStringLiteral("peers 1")));
        QVERIFY(answers(b, QStringLiteral("peers"), QStringLiteral("peers 1")));
        QVERIFY(keeps({&a, &b}, QStringLiteral("peers"), QStringLiteral("peers 1"), 500));
        const int droppedA = counted(a, QStringLiteral("dropped"));
        const qint64 before = residentBytes(a.pid);

        QProcess stranger;
        const QStringList args = flood == QLatin1String("datagrams")
                                     ? QStringList{"--udp-port", QString::number(network.discoveryPort()), "--seconds",
                                                   "6", "--rate", "60000"}
                                     : QStringList{"--tcp-port", QString::number(a.port), "--connections", "3000",
                                                   "--hold-seconds", "6"};
        stranger.start(QStringLiteral(KV_BINARY_DIR "/tests/kvPeerStranger"), args);
        QVERIFY(stranger.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        qint64 slowest = 0;
        qint64 peak = before;
        int answered = 0;
        while (stranger.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
            QElapsedTimer asked;
            asked.start();
            QCOMPARE(a.command(QStringLiteral("peers")), QStringLiteral("peers 1"));
            slowest = qMax(slowest, asked.elapsed());
            ++answered;
            peak = qMax(peak, residentBytes(a.pid));
            QTest::qWait(20);
        }
        QCOMPARE(stranger.state(), QProcess::NotRunning);
        const QString said = QString::fromUtf8(stranger.readAllStandardOutput()).trimmed();
        const QStringList refused = a.command(QStringLiteral("refused")).section(QLatin1Char(' '), 1).split(
            QLatin1Char(','), Qt::SkipEmptyParts);
        qInfo("stranger: %s; terminal: %d answers, slowest %lld ms; memory %lld KiB before, %lld KiB at most; "
              "%lld refusals passed on",
              qPrintable(said.simplified()), answered, slowest, before / 1024, peak / 1024, qint64(refused.size()));
        QVERIFY2(said.startsWith(flood), qPrintable(said));
        QVERIFY2(slowest < 1000, qPrintable(QString::number(slowest)));
        if (MemoryBounds::hold) {
            QVERIFY2(peak - before < 64 * 1024 * 1024, qPrintable(QString::number(peak - before)));
            // Once the flood is over its memory goes back: at most half of what it took stays (or 2 MiB).
            const qint64 allowed = before + qMax<qint64>((peak - before) / 2, 2 * 1024 * 1024);
            qint64 after = residentBytes(a.pid);
            PeerNetwork::waitUntil([&] { return (after = residentBytes(a.pid)) <= allowed; }, 10000);
            qInfo("memory after the flood %lld KiB", after / 1024);
            QVERIFY2(after <= allowed,
                     qPrintable(QStringLiteral("%1 KiB, at most %2 KiB").arg(after / 1024).arg(allowed / 1024)));
        }
        // Each cause at most once a second (with a second of room at each end).
        const qint64 seconds = clock.elapsed() / 1000 + 2;
        QVERIFY2(refused.size() <= 8 * seconds, qPrintable(refused.join(QLatin1Char(','))));
        QVERIFY(keeps({&a, &b}, QStringLiteral("peers"), QStringLiteral("peers 1"), 500));
        QCOMPARE(counted(a, QStringLiteral("dropped")), droppedA);
        QCOMPARE(a.command("set " + Order1 + " after-flood"), QStringLiteral("ok"));
        QVERIFY(answers(b, "status " + Order1, QStringLiteral("status after-flood"), 10000));
    }
};

KV_TEST_GUILESS_MAIN(TestPeerLinkSecurity)
#include "tst_peerlinksecurity.moc"
