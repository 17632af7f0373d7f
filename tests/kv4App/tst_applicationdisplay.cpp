// The program without a display it can open at its start, and on an X server
// that goes away under it, at the sign-in and signed in with its services
// running: it ends with the display-loss exit code and its log line, writes
// no crash dump, and leaves its database whole.

#include "appprocess.h"
#include "backofficefixture.h"
#include "childstacks.h"
#include "configtable.h"
#include "testcaseregistry.h"
#include "virtualdisplay.h"

#include "displayloss.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// True once a window titled as the program's is mapped on `display`, within a
// minute. The search is made again until then: one that meets a window going
// while it looks at it (the program makes and drops a few as it starts) ends
// with an X error.
bool windowShown(const QString &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("XAUTHORITY"));
    return QTest::qWaitFor(
        [&] {
            QProcess search;
            search.setProcessEnvironment(env);
            search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                     QStringLiteral("--name"), QStringLiteral("KORVANTIS PACKAGE")});
            if (!search.waitForFinished(10000)) {
                search.kill();
                search.waitForFinished();
                return false;
            }
            return search.exitCode() == 0;
        },
        60000);
}

} // namespace

class TestApplicationDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aDisplayThatCannotBeOpenedEndsTheProgramCleanly_data()
    {
        QTest::addColumn<QString>("loggingRules");
        QTest::addColumn<QString>("said");
        QTest::newRow("the platform's words let through")
            << QString() << QStringLiteral("msg=\"could not connect to display :59999\"");
        // As the tests run it: the program still names the display it asked for.
        QTest::newRow("the platform's words switched off")
            << QStringLiteral("qt.qpa.*=false")
            << QStringLiteral("msg=\"This application failed to start because no Qt platform plugin could be initialized.");
    }

    // A display that cannot be opened at the start (nobody serves it) ends the
    // program as a lost one does, before anything else has started: its log
    // line and exit code, not an abort.
    void aDisplayThatCannotBeOpenedEndsTheProgramCleanly()
    {
        QFETCH(QString, loggingRules);
        QFETCH(QString, said);
        QTemporaryDir home;
        QProcessEnvironment env = AppProcess::environment(home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
        // Far above the numbers the X servers of the machine pick (from 0 up).
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":59999"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        AppProcess::leaveX11LeaksUnchecked(env);
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setWorkingDirectory(home.path());
        program.start(AppProcess::program(), {QStringLiteral("--use-http")});
        QVERIFY(program.waitForFinished(60000));
        const QString output = QString::fromUtf8(program.readAll());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(output.right(4000)));
        QCOMPARE(program.exitCode(), DisplayLoss::ExitCode);
        QVERIFY2(output.contains(QStringLiteral("[APP] op=display status=unavailable display=\":59999\" ") + said),
                 qPrintable(output.right(4000)));
        QVERIFY2(output.contains(QStringLiteral(" exit=%1").arg(DisplayLoss::ExitCode)), qPrintable(output.right(4000)));
        QVERIFY(!QFileInfo::exists(AppProcess::dataFolder(home)));
    }

    void aLostDisplayEndsTheProgramCleanly_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("at the sign-in") << false;
        QTest::newRow("signed in, services running") << true;
    }

    void aLostDisplayEndsTheProgramCleanly()
    {
        QFETCH(bool, signedIn);
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed");
        VirtualDisplay display(QSize(1024, 768));
        QVERIFY2(!display.name().isEmpty(), "Xvfb did not start: run scripts/deps");

        BackOfficeFixture backOffice;
        QTemporaryDir home;
        const QString data = AppProcess::dataFolder(home);
        QDir().mkpath(data);
        const QString database = data + QStringLiteral("/point.db");
        if (signedIn)
            ConfigTable::prepareFile(database, {{QStringLiteral("domain"), QString::fromLatin1(BackOfficeFixture::Domain)}});

        QProcessEnvironment env = AppProcess::environmentWithBackOffice(home, backOffice.port());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display.name());
        AppProcess::leaveX11LeaksUnchecked(env);
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setWorkingDirectory(home.path());
        QString output;
        connect(&program, &QProcess::readyReadStandardOutput, this,
                [&] { output += QString::fromUtf8(program.readAllStandardOutput()); });
        program.start(AppProcess::program(), {QStringLiteral("--use-http"), QStringLiteral("--uuid"),
                                              QString::fromLatin1(BackOfficeFixture::Terminal)});
        QVERIFY(program.waitForStarted());
        QVERIFY2(windowShown(display.name()), qPrintable(output.right(4000)));
        if (signedIn)
            QTRY_VERIFY2_WITH_TIMEOUT(output.contains(QStringLiteral("[APPCORE] op=run")), qPrintable(output.right(4000)),
                                      60000);

        // Ending the server turns the event loop, which may meet the program's
        // end before the wait for it: an ended program has ended.
        display.end();
        QVERIFY2(ChildStacks::endedOrDumped(program, 30000, QStringLiteral("the program")), qPrintable(output.right(4000)));
        output += QString::fromUtf8(program.readAllStandardOutput());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(output.right(4000)));
        QCOMPARE(program.exitCode(), DisplayLoss::ExitCode);
        QVERIFY2(output.contains(QStringLiteral("[APP] op=display status=lost msg=\"The X11 connection broke")),
                 qPrintable(output.right(4000)));
        // The line is in the logs database too.
        QVERIFY(!AppProcess::storedValue(data + QStringLiteral("/logs.db"),
                                         QStringLiteral("SELECT id FROM logs WHERE message LIKE ?"),
                                         {QStringLiteral("%op=display status=lost%")})
                     .isEmpty());
        QCOMPARE(QDir(data + QStringLiteral("/crash-dumps")).entryList(QDir::Files), QStringList());
        QCOMPARE(AppProcess::storedValue(database, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    }
};

KV_TEST_GUILESS_MAIN(TestApplicationDisplay)
#include "tst_applicationdisplay.moc"
