// The tests' own X server (VirtualDisplay) serves every client that connects
// while another ends: two short X clients started at once, again and again,
// are both served. A server that resets when its last client goes cuts
// clients off now and then (2 of these 100 on an idle machine).

#include "testcaseregistry.h"
#include "virtualdisplay.h"

#include <QProcess>
#include <QTest>

#include <array>

class TestVirtualDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clientsThatComeAndGoAreAllServed()
    {
        VirtualDisplay display(QSize(640, 480));
        QVERIFY2(!display.name().isEmpty(), "Xvfb did not start: run scripts/deps");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.name());
        env.remove(QStringLiteral("XAUTHORITY"));
        for (int pair = 0; pair < 50; ++pair) {
            std::array<QProcess, 2> clients;
            for (QProcess &client : clients) {
                client.setProcessEnvironment(env);
                client.setProcessChannelMode(QProcess::MergedChannels);
                client.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
            }
            for (QProcess &client : clients) {
                QVERIFY2(client.waitForStarted(), "xdotool did not start: run scripts/deps");
                QVERIFY(client.waitForFinished(30000));
                const QString said = QString::fromUtf8(client.readAll()).trimmed();
                QVERIFY2(client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0,
                         qPrintable(QStringLiteral("pair %1: %2").arg(pair).arg(said)));
                QCOMPARE(said, QStringLiteral("640 480"));
            }
        }
        QVERIFY(display.end());
    }
};

KV_TEST_GUILESS_MAIN(TestVirtualDisplay)
#include "tst_virtualdisplay.moc"
