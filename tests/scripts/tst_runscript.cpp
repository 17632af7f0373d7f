// scripts/run as the README gives it for two terminals on one machine: a
// first `scripts/run`, then `KV_TERMINAL_UUID=pk-demo-0002 scripts/run`
// beside it, each showing its window on one virtual X display. Both are
// signed in by keys as a user signs in; the second joins the first one's
// emulator, each keeps its own data folder, they find each other, and an
// order moved on the first by its keys reaches the second.

#include "appprocess.h"
#include "peermessages.h"
#include "testcaseregistry.h"
#include "virtualdisplay.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <csignal>
#include <memory>
#include <optional>

namespace {

const QString Script = QStringLiteral(KV_SOURCE_DIR "/scripts/run");

QString dataFolder(const QString &runDir, const QString &uuid)
{
    return runDir + QLatin1Char('/') + uuid + QStringLiteral("/data/Korvantis/Korvantis Package");
}

QString orderStatus(const QString &database, const QString &number)
{
    return AppProcess::storedValue(database, QStringLiteral("SELECT status FROM `order` WHERE number = ?"), {number});
}

// The output of a short program; empty when it failed.
QString output(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Whether the process `pid` has an environment to read: its start (exec) is complete.
bool started(qint64 pid)
{
    QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
    return environment.open(QIODevice::ReadOnly) && !environment.read(1).isEmpty();
}

// One `scripts/run`, started with the environment a user's shell gives it.
class Run
{
public:
    Run(const QProcessEnvironment &env, const QString &uuid) : uuid(uuid)
    {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, &m_process,
                         [this] { log += QString::fromUtf8(m_process.readAll()); });
        m_process.start(QStringLiteral("bash"), {Script});
    }
    ~Run() { stop(); }

    // The terminal program the script started, once it runs.
    qint64 appPid() const { return childPid(QStringLiteral("/korvantis-package")); }

    // A program the script started whose file's path ends in `exe`, once it
    // has started: the kernel names the new file before it lays out the new
    // environment, which reads empty until then. 0 when none runs.
    qint64 childPid(const QString &exe) const
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(m_process.processId());
        for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &child : children.readAll().split(' ')) {
                if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(QString::fromLatin1(child))).endsWith(exe))
                    return started(child.toLongLong()) ? child.toLongLong() : 0;
            }
        }
        return 0;
    }

    // Ends the terminal as its window's close does not need to be asked:
    // SIGTERM by its pid; the script then ends, and with the first one its emulator.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        if (const qint64 pid = appPid())
            ::kill(pid_t(pid), SIGTERM);
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // A signal to the script itself, as a shell or a session manager sends it.
    void signalScript(int signal) const { ::kill(pid_t(m_process.processId()), signal); }
    bool waitForEnd(int timeoutMs) { return m_process.waitForFinished(timeoutMs); }

    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // What the script said, and how it ended if it did.
    QString said() const
    {
        QString text = log.right(4000);
        if (!running())
            text += QStringLiteral("\n[scripts/run ended: code %1, %2]").arg(m_process.exitCode()).arg(m_process.errorString());
        return text;
    }

    QString uuid;
    QString log;

private:
    QProcess m_process;
};

// The variable `name` of the environment the process `pid` was started with.
QString environmentOf(qint64 pid, const QByteArray &name)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &entry : file.readAll().split('\0')) {
        if (entry.startsWith(name + '='))
            return QString::fromLocal8Bit(entry.mid(name.size() + 1));
    }
    return {};
}

// The point secret scripts/run gave the terminals of the emulator in `runDir`;
// empty unless its file is readable by the user only.
QByteArray pointSecret(const QString &runDir)
{
    QFile file(runDir + QStringLiteral("/emulator.secret"));
    if (file.permissions() != (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser) ||
        !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().simplified().split(' ').value(1);
}

// The first number after `key` in `text`, 0 when there is none.
int numberAfter(const QString &text, const QString &key)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return 0;
    qsizetype end = at + key.size();
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    return text.mid(at + key.size(), end - at - key.size()).toInt();
}

// Whatever ends the test, the emulator a script recorded in `file` does not
// outlive it: stopped by its pid when its script could not stop it.
struct EmulatorGuard
{
    QString file;
    ~EmulatorGuard()
    {
        QFile recorded(file);
        if (!recorded.open(QIODevice::ReadOnly))
            return;
        const qint64 pid = QString::fromLatin1(recorded.readAll()).simplified().section(QLatin1Char(' '), 1, 1).toLongLong();
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (pid > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("korvantis-backoffice-emulator"))
            ::kill(pid_t(pid), SIGTERM);
    }
};

} // namespace

class TestRunScript : public QObject
{
    Q_OBJECT

private:
    QProcessEnvironment m_env;
    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<QTemporaryDir> m_home;

    // The visible window of the terminal `run` started, once it shows; on the
    // display of `env` (the test's own unless given).
    QString windowOf(const Run &run, const std::optional<QProcessEnvironment> &env = std::nullopt)
    {
        QString window;
        const bool ended = QTest::qWaitFor(
            [&] {
                const qint64 pid = run.appPid();
                if (pid > 0)
                    window = output(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                     QString::number(pid)},
                                    env.value_or(m_env))
                                 .section(QLatin1Char('\n'), 0, 0);
                return !window.isEmpty() || !run.running();
            },
            60000);
        return ended ? window : QString();
    }

    // Keys typed into `window` as a user types them.
    void keys(const QString &window, const QStringList &keys)
    {
        output(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}, m_env);
        output(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + keys,
               m_env);
    }

    void signIn(const QString &window)
    {
        keys(window, {QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("m"), QStringLiteral("o"),
                      QStringLiteral("Return")});
    }

    // The environment a user's shell gives scripts/run, on `display`, with
    // its run folder in `home`.
    void prepareEnvironment(const VirtualDisplay &display, const QTemporaryDir &home)
    {
        const QString runDir = home.filePath(QStringLiteral("run"));
        m_env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "WAYLAND_DISPLAY",
                                 "KV_TERMINAL_UUID", "KV_PEER_LAN", "KV_QUIT_AFTER_MS"})
            m_env.remove(QString::fromLatin1(name));
        m_env.insert(QStringLiteral("HOME"), home.path());
        m_env.insert(QStringLiteral("DISPLAY"), display.name());
        m_env.remove(QStringLiteral("XAUTHORITY"));
        m_env.insert(QStringLiteral("KV_BUILD_DIR"), QStringLiteral(KV_BINARY_DIR));
        m_env.insert(QStringLiteral("KV_RUN_DIR"), runDir);
        // Built already: the test does not build the tree it runs in.
        m_env.insert(QStringLiteral("KV_RUN_NO_BUILD"), QStringLiteral("1"));
        AppProcess::leaveX11LeaksUnchecked(m_env);
    }

    // True once `pid` has ended: gone, or a zombie its new parent has not reaped.
    static bool processGone(qint64 pid)
    {
        if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
            return true;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *program : {"Xvfb", "xauth", "xdotool"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is not installed: run scripts/deps").arg(QString::fromLatin1(program))));
    }

    // Each case on a virtual X display and in a home folder of its own.
    void init()
    {
        m_display = std::make_unique<VirtualDisplay>();
        QVERIFY(!m_display->name().isEmpty());
        m_home = std::make_unique<QTemporaryDir>();
        prepareEnvironment(*m_display, *m_home);
    }
    void cleanup()
    {
        m_home.reset();
        m_display.reset();
    }

    void twoTerminalsBesideOneEmulatorShareAMovedOrder()
    {
        const QString runDir = m_home->filePath(QStringLiteral("run"));

        // The first terminal, signed in by keys; its first synchronisation brings the orders.
        const EmulatorGuard emulator{runDir + QStringLiteral("/emulator")};
        Run first(m_env, QStringLiteral("pk-demo-0001"));
        const QString firstWindow = windowOf(first);
        QVERIFY2(!firstWindow.isEmpty(), qPrintable(first.said()));
        signIn(firstWindow);
        const QString firstDb = dataFolder(runDir, first.uuid) + QStringLiteral("/point.db");
        QVERIFY2(QTest::qWaitFor([&] { return orderStatus(firstDb, QStringLiteral("17")) == QLatin1String("created"); },
                                 60000),
                 qPrintable(first.said()));

        // The second, as the README gives it, beside the first.
        QProcessEnvironment secondEnv = m_env;
        secondEnv.insert(QStringLiteral("KV_TERMINAL_UUID"), QStringLiteral("pk-demo-0002"));
        Run second(secondEnv, QStringLiteral("pk-demo-0002"));
        const QString secondWindow = windowOf(second);
        QVERIFY2(!secondWindow.isEmpty(), qPrintable(second.said()));
        QVERIFY2(second.log.contains(QStringLiteral("Joining the back-office emulator")), qPrintable(second.said()));
        signIn(secondWindow);
        const QString secondDb = dataFolder(runDir, second.uuid) + QStringLiteral("/point.db");
        QVERIFY2(QTest::qWaitFor([&] { return orderStatus(secondDb, QStringLiteral("17")) == QLatin1String("created"); },
                                 60000),
                 qPrintable(second.said()));

        // They find each other.
        const QString registered = QStringLiteral("[SYNC][WEBSOCKET] op=registered type=peer");
        QVERIFY2(QTest::qWaitFor([&] { return first.log.contains(registered) && second.log.contains(registered); }, 20000),
                 qPrintable(first.log.right(3000) + second.log.right(3000)));

        // On the first: PIN 1111 opens the board, "1" selects order 17's card and
        // Enter moves it on. The lock page takes the PIN once it has come to
        // rest, so the keys are typed again until the order has moved.
        QElapsedTimer clock;
        clock.start();
        while (orderStatus(firstDb, QStringLiteral("17")) == QLatin1String("created") && clock.elapsed() < 60000) {
            keys(firstWindow, {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")});
            QTest::qWait(1500);
            keys(firstWindow, {QStringLiteral("1"), QStringLiteral("KP_Enter")});
            if (QTest::qWaitFor([&] { return orderStatus(firstDb, QStringLiteral("17")) != QLatin1String("created"); }, 2000))
                break;
        }
        const QString moved = orderStatus(firstDb, QStringLiteral("17"));
        QCOMPARE(moved, QStringLiteral("packaged"));
        // ... and shows on the second within the peers' quiet period and a little more.
        QVERIFY2(QTest::qWaitFor([&] { return orderStatus(secondDb, QStringLiteral("17")) == moved; }, 10000),
                 qPrintable(second.said()));

        second.stop();
        first.stop();
        QVERIFY2(!QFile::exists(runDir + QStringLiteral("/emulator")), "the emulator's address outlived it");
    }

    // Two set-ups on one machine, each scripts/run with its own emulator (its
    // own run folder): each point has a secret of its own, kept from other
    // users, so a terminal of one that reaches a terminal of the other (as a
    // redial of a reused address or an announcement would have it dial) is
    // refused, and neither links.
    void twoSetUpsNeverLink()
    {
        const QString runA = m_home->filePath(QStringLiteral("runA"));
        const QString runB = m_home->filePath(QStringLiteral("runB"));
        const EmulatorGuard emulatorA{runA + QStringLiteral("/emulator")};
        const EmulatorGuard emulatorB{runB + QStringLiteral("/emulator")};
        QProcessEnvironment envA = m_env;
        envA.insert(QStringLiteral("KV_RUN_DIR"), runA);
        QProcessEnvironment envB = m_env;
        envB.insert(QStringLiteral("KV_RUN_DIR"), runB);
        envB.insert(QStringLiteral("KV_TERMINAL_UUID"), QStringLiteral("pk-demo-0002"));
        Run a(envA, QStringLiteral("pk-demo-0001"));
        Run b(envB, QStringLiteral("pk-demo-0002"));
        const QString windowA = windowOf(a);
        const QString windowB = windowOf(b);
        QVERIFY2(!windowA.isEmpty(), qPrintable(a.said()));
        QVERIFY2(!windowB.isEmpty(), qPrintable(b.said()));
        const QByteArray secretA = pointSecret(runA);
        const QByteArray secretB = pointSecret(runB);
        QCOMPARE(secretA.size(), 64);
        QCOMPARE(secretB.size(), 64);
        QVERIFY(secretA != secretB);
        signIn(windowA);
        signIn(windowB);
        const QString listening = QStringLiteral("[SYNC][WEBSOCKET] status=listening port=");
        QVERIFY2(QTest::qWaitFor([&] { return a.log.contains(listening) && b.log.contains(listening); }, 90000),
                 qPrintable(a.said() + b.said()));

        // A is told, in its own point's words, that a terminal listens where B does.
        QFile emulatorFile(runA + QStringLiteral("/emulator"));
        QVERIFY(emulatorFile.open(QIODevice::ReadOnly));
        const quint16 discoveryA = quint16(QString::fromLatin1(emulatorFile.readAll()).section(QLatin1Char(' '), 0, 0).toUInt());
        const int portB = numberAfter(b.log, listening);
        QVERIFY(discoveryA > 0 && portB > 0);
        // Announced once a second, as a beacon does, until A has dialled B and been refused.
        QUdpSocket announcer;
        const auto refused = [&] { return a.log.contains(QStringLiteral("op=peer status=refused reason=unproven")); };
        QElapsedTimer announcing;
        announcing.start();
        while (!refused() && announcing.elapsed() < 30000) {
            announcer.writeDatagram(PeerMessages::signedDatagram(secretA, "A", portB, QDateTime::currentMSecsSinceEpoch(),
                                                                 "pk-demo-0009"),
                                    QHostAddress::LocalHost, discoveryA);
            if (QTest::qWaitFor(refused, 1000))
                break;
        }
        QVERIFY2(refused(), qPrintable(a.log.right(3000) + b.log.right(3000)));
        const QString registered = QStringLiteral("op=registered type=peer");
        QVERIFY2(!a.log.contains(registered) && !b.log.contains(registered), qPrintable(a.log.right(3000) + b.log.right(3000)));
        b.stop();
        a.stop();
        QVERIFY2(!QFile::exists(runA + QStringLiteral("/emulator.secret")), "the point secret outlived its emulator");
    }

    // Two scripts/run started in the same second join one emulator, a
    // terminal id the demo tenant does not list signs in as the demo ones
    // do, and a stop asked of scripts/run (SIGTERM, SIGHUP) ends its
    // terminal with it; the last one takes its emulator along.
    void twoStartedTogetherShareOneEmulatorAndEndWithTheirScripts()
    {
        const QString runDir = m_home->filePath(QStringLiteral("run"));
        const EmulatorGuard emulator{runDir + QStringLiteral("/emulator")};
        QProcessEnvironment otherEnv = m_env;
        const QString other = QStringLiteral("pk-shop-0007");
        otherEnv.insert(QStringLiteral("KV_TERMINAL_UUID"), other);
        Run demo(m_env, QStringLiteral("pk-demo-0001"));
        Run shop(otherEnv, other);
        const QString demoWindow = windowOf(demo);
        const QString shopWindow = windowOf(shop);
        QVERIFY2(!demoWindow.isEmpty(), qPrintable(demo.said()));
        QVERIFY2(!shopWindow.isEmpty(), qPrintable(shop.said()));
        const QString joined = QStringLiteral("Joining the back-office emulator");
        QCOMPARE(int(demo.log.contains(joined)) + int(shop.log.contains(joined)), 1);

        // Its first Enter sends the registration, which the emulator approves
        // at once ("Запрос на регистрацию отправлен"); the next one signs in.
        signIn(shopWindow);
        QVERIFY2(QTest::qWaitFor([&] { return shop.log.contains(QStringLiteral("Запрос на регистрацию отправлен")); }, 20000),
                 qPrintable(shop.said()));
        keys(shopWindow, {QStringLiteral("Return")});
        const QString shopDb = dataFolder(runDir, other) + QStringLiteral("/point.db");
        QVERIFY2(QTest::qWaitFor([&] { return orderStatus(shopDb, QStringLiteral("17")) == QLatin1String("created"); },
                                 60000),
                 qPrintable(shop.said()));

        // The one that joined goes first, by SIGTERM; then the other, by SIGHUP.
        Run &joiner = shop.log.contains(joined) ? shop : demo;
        Run &starter = shop.log.contains(joined) ? demo : shop;
        const qint64 joinerApp = joiner.appPid();
        const qint64 starterApp = starter.appPid();
        QVERIFY(joinerApp > 0 && starterApp > 0);
        joiner.signalScript(SIGTERM);
        QVERIFY2(joiner.waitForEnd(30000), qPrintable(joiner.said()));
        QVERIFY2(QTest::qWaitFor([&] { return processGone(joinerApp); }, 10000), "the terminal outlived its script");
        QVERIFY2(QFile::exists(runDir + QStringLiteral("/emulator")), "the emulator went with a script that joined it");
        starter.signalScript(SIGHUP);
        QVERIFY2(starter.waitForEnd(30000), qPrintable(starter.said()));
        QVERIFY2(QTest::qWaitFor([&] { return processGone(starterApp); }, 10000), "the terminal outlived its script");
        QVERIFY2(!QFile::exists(runDir + QStringLiteral("/emulator")), "the emulator's address outlived it");
    }

    // A kill -9 leaves scripts/run no trap to run: the terminal, the emulator
    // and the display it started end with it all the same, and the next
    // scripts/run starts an emulator of its own instead of joining the dead
    // one's.
    void aKilledScriptTakesWhatItStartedWithIt()
    {
        const QString runDir = m_home->filePath(QStringLiteral("run"));
        const EmulatorGuard emulator{runDir + QStringLiteral("/emulator")};
        QProcessEnvironment bare = m_env;
        bare.remove(QStringLiteral("DISPLAY"));
        {
            Run killed(bare, QStringLiteral("pk-demo-0001"));
            QVERIFY2(QTest::qWaitFor([&] { return killed.appPid() > 0 || !killed.running(); }, 60000),
                     qPrintable(killed.said()));
            const QList<std::pair<const char *, qint64>> started{
                {"terminal", killed.appPid()},
                {"emulator", killed.childPid(QStringLiteral("/korvantis-backoffice-emulator"))},
                {"display", killed.childPid(QStringLiteral("/Xvfb"))}};
            for (const auto &[name, pid] : started)
                QVERIFY2(pid > 0, name);
            killed.signalScript(SIGKILL);
            QVERIFY(killed.waitForEnd(10000));
            for (const auto &[name, pid] : started)
                QVERIFY2(QTest::qWaitFor([pid = pid] { return processGone(pid); }, 30000), name);
        }
        Run next(bare, QStringLiteral("pk-demo-0001"));
        QVERIFY2(QTest::qWaitFor([&] { return next.appPid() > 0 || !next.running(); }, 60000), qPrintable(next.said()));
        QVERIFY2(!next.log.contains(QStringLiteral("Joining the back-office emulator")), qPrintable(next.said()));
        QVERIFY(next.childPid(QStringLiteral("/korvantis-backoffice-emulator")) > 0);
    }

    // Two scripts/run started at once where there is no display: each runs
    // its terminal on an X server of its own, which picked its own number,
    // serves only the holder of its cookie (a file readable by the user
    // only), and ends with its script.
    void twoStartedTogetherWithoutADisplayEachGetOneOfTheirOwn()
    {
        const QString runDir = m_home->filePath(QStringLiteral("run"));
        const EmulatorGuard emulator{runDir + QStringLiteral("/emulator")};
        QProcessEnvironment bare = m_env;
        bare.remove(QStringLiteral("DISPLAY"));
        QProcessEnvironment secondEnv = bare;
        secondEnv.insert(QStringLiteral("KV_TERMINAL_UUID"), QStringLiteral("pk-demo-0002"));
        Run first(bare, QStringLiteral("pk-demo-0001"));
        Run second(secondEnv, QStringLiteral("pk-demo-0002"));

        QStringList displays;
        for (Run *run : {&first, &second}) {
            QVERIFY2(QTest::qWaitFor([&] { return run->appPid() > 0 || !run->running(); }, 60000), qPrintable(run->said()));
            const qint64 app = run->appPid();
            QVERIFY2(app > 0, qPrintable(run->said()));
            const QString display = environmentOf(app, "DISPLAY");
            const QString cookies = environmentOf(app, "XAUTHORITY");
            QVERIFY2(display.startsWith(QLatin1Char(':')), qPrintable(run->said()));
            // Said before the terminal starts, but read from the pipe only as the event loop turns.
            const QString said = QStringLiteral("runs on a virtual X display of its own (%1)").arg(display);
            QVERIFY2(QTest::qWaitFor([&] { return run->log.contains(said); }, 10000), qPrintable(run->said()));
            QCOMPARE(QFile::permissions(cookies), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
            QProcessEnvironment onIt = bare;
            onIt.insert(QStringLiteral("DISPLAY"), display);
            onIt.insert(QStringLiteral("XAUTHORITY"), cookies);
            QVERIFY2(!windowOf(*run, onIt).isEmpty(), qPrintable(run->said()));
            // Without its cookie a client is refused.
            QProcessEnvironment stranger = onIt;
            stranger.insert(QStringLiteral("XAUTHORITY"), m_home->filePath(QStringLiteral("no-cookies")));
            QCOMPARE(output(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}, stranger), QString());
            QCOMPARE(output(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}, onIt),
                     QStringLiteral("1280 1024"));
            displays << display << cookies;
        }
        QVERIFY2(displays.at(0) != displays.at(2), qPrintable(displays.join(QLatin1Char(' '))));

        for (Run *run : {&second, &first}) {
            const qint64 server = run->childPid(QStringLiteral("/Xvfb"));
            QVERIFY(server > 0);
            run->stop();
            QVERIFY2(!run->running(), qPrintable(run->said()));
            QVERIFY2(processGone(server), "the display outlived its scripts/run");
        }
        // The cookies, the server's copy with them, go with the display.
        for (const int cookies : {1, 3})
            QVERIFY2(!QFileInfo::exists(QFileInfo(displays.at(cookies)).path()), qPrintable(displays.at(cookies)));
    }
};

KV_TEST_GUILESS_MAIN(TestRunScript)
#include "tst_runscript.moc"
