// The application program itself: it starts, shows its window and ends
// cleanly under the offscreen platform and under a virtual X display, a core
// that cannot start ends the process with a message and a failure code, and
// so does a second start on a data folder in use. Signed in, it runs the peer
// transport its configuration names: MQTT over a real broker.

#include "appprocess.h"
#include "backofficefixture.h"
#include "configtable.h"
#include "mosquittofixture.h"
#include "services/syncdb/mqtt/mqttclient.h"
#include "testcaseregistry.h"
#include "virtualdisplay.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Program = AppProcess::program();

struct Run
{
    int exitCode = -100;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString output;
};

QProcessEnvironment environment(const QTemporaryDir &home, bool offscreen, int quitAfterMs = 1500)
{
    return AppProcess::environment(home, offscreen, quitAfterMs);
}

// Starts the program in `home` and waits until it has ended: offscreen, or
// on the X display `display` when one is named.
Run start(const QTemporaryDir &home, const QString &display = {})
{
    QProcess process;
    QProcessEnvironment env = environment(home, display.isEmpty());
    if (!display.isEmpty()) {
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("XAUTHORITY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(home.path());
    process.start(Program, {});
    Run run;
    if (!process.waitForStarted() || !process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

// The status of an order in the program's database, read beside it.
QString storedOrderStatus(const QString &database, const QString &uuid)
{
    return AppProcess::storedValue(database, QStringLiteral("SELECT status FROM `order` WHERE uuid = ?"), {uuid});
}

QString dataFolder(const QTemporaryDir &home)
{
    return AppProcess::dataFolder(home);
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsAndQuitsOffscreen()
    {
        QTemporaryDir home;
        const Run run = start(home);
        QVERIFY2(run.status == QProcess::NormalExit && run.exitCode == 0, qPrintable(run.output));
        QVERIFY(QFile::exists(dataFolder(home) + QStringLiteral("/point.db")));
        QVERIFY2(!run.output.contains(QStringLiteral("qrc:/kv4App/Main.qml")), qPrintable(run.output));
    }

    // The program's options: --help and --version answer and end with 0, an
    // option it does not know, a word that is no option, an option short of
    // its values or given an option, an empty text or a port that is no
    // number for one, with 2, named on standard error; none of them starts
    // anything or makes the data folder, and every one answers without any
    // display or platform. The platform's own options are not the program's
    // faults, yet they do not hide one after them.
    void optionsAnswerWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("said");
        const QStringList help{"korvantis-package [options]", "--use-http", "--ignore-ssl-error", "-h, --host <host>",
                               "--mqtt <host port login password>", "--uuid <terminal id>", "-?, --help", "-v, --version"};
        QTest::newRow("--help") << QStringList{"--help"} << 0 << help;
        QTest::newRow("-?") << QStringList{"-?"} << 0 << help;
        QTest::newRow("--help after the platform's option") << QStringList{"-platform", "offscreen", "--help"} << 0
                                                            << help;
        QTest::newRow("--version") << QStringList{"--version"} << 0 << QStringList{"Korvantis Package 1.0.3\n"};
        QTest::newRow("-v") << QStringList{"-v"} << 0 << QStringList{"Korvantis Package 1.0.3\n"};
        const QStringList unknown{"korvantis-package: unknown option '--bogus'", "Try 'korvantis-package --help'"};
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << unknown;
        QTest::newRow("unknown option after the platform's options")
            << QStringList{"-platform", "xcb", "--style=fusion", "-display", ":0", "--bogus"} << 2 << unknown;
        QTest::newRow("unknown option before a good one") << QStringList{"--bogus", "--use-http"} << 2 << unknown;
        QTest::newRow("stray word") << QStringList{"demo"} << 2 << QStringList{"unexpected argument 'demo'"};
        QTest::newRow("stray word after the platform's value")
            << QStringList{"-platform", "offscreen", "demo"} << 2 << QStringList{"unexpected argument 'demo'"};
        QTest::newRow("host without its value") << QStringList{"--use-http", "-h"} << 2
                                                << QStringList{"option '-h' needs 1 value(s): host"};
        QTest::newRow("mqtt short of its values")
            << QStringList{"--mqtt", "broker", "1883", "login"} << 2
            << QStringList{"option '--mqtt' needs 4 value(s): host port login password"};
        QTest::newRow("the platform's option without its value")
            << QStringList{"--use-http", "-platform"} << 2 << QStringList{"option '-platform' needs 1 value(s)"};
        QTest::newRow("an option in place of a value")
            << QStringList{"--uuid", "--use-http"} << 2
            << QStringList{"option '--uuid' needs a value, not the option '--use-http'"};
        QTest::newRow("an empty value") << QStringList{"--uuid", ""} << 2
                                        << QStringList{"option '--uuid' needs a value, not an empty one"};
        QTest::newRow("a port that is no number")
            << QStringList{"--mqtt", "host", "notaport", "login", "password"} << 2
            << QStringList{"option '--mqtt' needs a port number (1-65535), not 'notaport'"};
        QTest::newRow("the platform joined to its option")
            << QStringList{"-platform=offscreen"} << 2
            << QStringList{"option '-platform=offscreen': Qt reads its value only as the next argument "
                           "('-platform offscreen')"};
    }

    void optionsAnswerWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, said);
        QTemporaryDir home;
        QProcess process;
        QProcessEnvironment env = environment(home, false, 60000);
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        process.start(Program, arguments);
        QVERIFY(process.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == exitCode, qPrintable(out + err));
        for (const QString &text : said)
            QVERIFY2((exitCode == 0 ? out : err).contains(text), qPrintable(out + err));
        // Nothing of a platform was asked for, nothing started.
        QVERIFY2(!(out + err).contains(QLatin1String("platform plugin")), qPrintable(out + err));
        QVERIFY(!QFileInfo::exists(dataFolder(home)));
    }

    void startsAndQuitsOnAVirtualDisplay()
    {
        VirtualDisplay display;
        QVERIFY2(!display.name().isEmpty(), "Xvfb did not start: run scripts/deps");
        QTemporaryDir home;
        const Run run = start(home, display.name());
        QVERIFY2(run.status == QProcess::NormalExit && run.exitCode == 0, qPrintable(run.output));
    }

    // A second start on the data folder of a running program says so and
    // ends with code 1, leaving the first one running; once the first has
    // ended, the folder can be used again.
    void secondStartOnOneDataFolderEnds()
    {
        QTemporaryDir home;
        QProcess first;
        first.setProcessEnvironment(environment(home, true, 60000));
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.setWorkingDirectory(home.path());
        first.start(Program, {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dataFolder(home) + QStringLiteral("/point.db")), 60000);

        const Run second = start(home);
        QCOMPARE(second.status, QProcess::NormalExit);
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.output.contains(QStringLiteral("Программа уже запущена с этой папкой данных")),
                 qPrintable(second.output));
        QVERIFY2(second.output.contains(QStringLiteral("[APP] op=start status=error")), qPrintable(second.output));
        QCOMPARE(first.state(), QProcess::Running);

        first.kill();
        QVERIFY(first.waitForFinished(30000));
        const Run again = start(home);
        QVERIFY2(again.status == QProcess::NormalExit && again.exitCode == 0, qPrintable(again.output));
    }

    // "local-sync-config" names MQTT: once the terminal has signed in and
    // synchronised with the back office, it announces itself on its point's
    // topics and applies what another terminal publishes there.
    void runsTheMqttTransportItsConfigurationNames()
    {
        MosquittoFixture broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorText()));
        BackOfficeFixture backOffice;
        QTemporaryDir home;
        QDir().mkpath(dataFolder(home));
        const QString database = dataFolder(home) + QStringLiteral("/point.db");
        ConfigTable::prepareFile(database, {{QStringLiteral("domain"), QStringLiteral("demo")},
                                            {QStringLiteral("local-sync-config"), QStringLiteral("{\"type\":\"mqtt\"}")},
                                            {QStringLiteral("mqtt-config"), broker.configJson(200)},
                                            {QStringLiteral("point"), QStringLiteral("{\"id\":5}")}});

        MqttClient peer;
        peer.setHostname(QStringLiteral("127.0.0.1"));
        peer.setPort(broker.port());
        peer.setUsername(QString::fromLatin1(MosquittoFixture::Login));
        peer.setPassword(QString::fromLatin1(MosquittoFixture::Password));
        QList<QJsonObject> heartbeats;
        connect(&peer, &MqttClient::messageReceived, this, [&](const QByteArray &payload, const QString &topic) {
            if (topic == QLatin1String("demo/point/5/heartbeat"))
                heartbeats << QJsonDocument::fromJson(payload).object();
        });
        peer.connectToHost();
        QTRY_VERIFY_WITH_TIMEOUT(peer.state() == MqttClient::Connected, 10000);
        QVERIFY(peer.subscribe(QStringLiteral("demo/point/5/#"), 1));

        QProcess program;
        program.setProcessEnvironment(AppProcess::environmentWithBackOffice(home, backOffice.port(), 120000));
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setWorkingDirectory(home.path());
        program.start(Program, {QStringLiteral("--use-http"), QStringLiteral("--uuid"),
                                QString::fromLatin1(BackOfficeFixture::Terminal)});
        QString output;
        connect(&program, &QProcess::readyReadStandardOutput, this,
                [&] { output += QString::fromUtf8(program.readAllStandardOutput()); });
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(!heartbeats.isEmpty(), qPrintable(output.right(4000)), 60000);
        QCOMPARE(heartbeats.first().value("from").toString(),
                 QStringLiteral("pk-") + QString::fromLatin1(BackOfficeFixture::Terminal));

        const QJsonObject order{{"uuid", "o-mqtt-1"}, {"status", "created"}, {"number", "77"},
                                {"created_at", 1700000000}, {"updated_at", 1700000001}};
        const QJsonObject message{{"from", "pk-other"}, {"content", QJsonObject{{"order", QJsonArray{order}}}}};
        peer.publish(QStringLiteral("demo/point/5"), QJsonDocument(message).toJson(QJsonDocument::Compact), 1);
        QTRY_VERIFY2_WITH_TIMEOUT(storedOrderStatus(database, QStringLiteral("o-mqtt-1")) == QLatin1String("created"),
                                  qPrintable(output.right(4000)), 10000);
        program.kill();
        QVERIFY(program.waitForFinished(30000));
    }

    void coreThatCannotStartEndsTheProcess()
    {
        QTemporaryDir home;
        QDir().mkpath(dataFolder(home));
        QFile damaged(dataFolder(home) + QStringLiteral("/point.db"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
        damaged.close();

        const Run run = start(home);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.output.contains(QStringLiteral("[APP] op=start status=error")), qPrintable(run.output));
    }
};

KV_TEST_GUILESS_MAIN(TestApplication)
#include "tst_application.moc"
