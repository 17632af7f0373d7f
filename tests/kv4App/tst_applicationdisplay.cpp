// The program on an X server that goes away under it, at the sign-in and
// signed in with its services running: it ends with the display-loss exit
// code and its log line, writes no crash dump, and leaves its database whole.

#include "appprocess.h"
#include "backofficefixture.h"
#include "configtable.h"
#include "testcaseregistry.h"

#include "displayloss.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// An X server of its own, on the first free display; empty name when it did not start.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        if (!m_server.waitForStarted())
            return;
        // The server writes its display number once it accepts connections.
        if (!QTest::qWaitFor([this] { return m_server.canReadLine() || m_server.state() != QProcess::Running; },
                             30000))
            return; // no display number: name() stays empty
        const QByteArray number = m_server.readLine().trimmed();
        if (!number.isEmpty())
            m_name = QStringLiteral(":") + QString::fromLatin1(number);
    }

    ~VirtualDisplay() { end(); }

    QString name() const { return m_name; }

    void end()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }

private:
    QProcess m_server;
    QString m_name;
};

// True once a window titled as the program's is mapped on `display`.
bool windowShown(const QString &display)
{
    QProcess search;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    search.setProcessEnvironment(env);
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                             QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                             QStringLiteral("KORVANTIS PACKAGE")});
    if (!search.waitForFinished(60000)) {
        search.kill();
        search.waitForFinished();
        return false;
    }
    return search.exitCode() == 0;
}

} // namespace

class TestApplicationDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        VirtualDisplay display;
        if (display.name().isEmpty())
            QSKIP("Xvfb is not installed or did not start");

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

        display.end();
        QVERIFY2(program.waitForFinished(30000), qPrintable(output.right(4000)));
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
