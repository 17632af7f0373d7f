// Two terminals of a point meet, by the discovery beacon (an announcement
// answered at once, so each dials the other) or each told to dial the other
// at the same moment: whichever order their connections' packets come in,
// both count one link from the first, neither ever shows the other gone, and
// a change goes over it.

#include "backofficefixture.h"
#include "peernetwork.h"
#include "testcaseregistry.h"

#include <QElapsedTimer>
#include <QTest>

namespace {
const QString Secret = QStringLiteral("s3cret-of-the-point-0123456789abcdef");
const QString Order1 = QStringLiteral("7d1c2b3a-0000-4000-8000-000000005001");
using Terminal = PeerNetwork::Terminal;

bool answers(Terminal &terminal, const QString &command, const QString &expected, int ms = 20000)
{
    return PeerNetwork::waitUntil([&] { return terminal.command(command) == expected; }, ms);
}

// Whether both terminals hold one peer and have lost none, each time they are asked for `ms`.
bool holdOneLink(Terminal &a, Terminal &b, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        for (Terminal *terminal : {&a, &b}) {
            if (terminal->command(QStringLiteral("peers")) != QLatin1String("peers 1") ||
                terminal->command(QStringLiteral("dropped")) != QLatin1String("dropped 0"))
                return false;
        }
        QTest::qWait(50);
    }
    return true;
}
} // namespace

class TestLinkCrossing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void twoTerminalsDiallingEachOtherKeepOneLink_data()
    {
        QTest::addColumn<bool>("secret");
        QTest::addColumn<bool>("dialled");
        QTest::newRow("discovered") << false << false;
        QTest::newRow("discovered, with a secret") << true << false;
        QTest::newRow("dialled at once") << false << true;
        QTest::newRow("dialled at once, with a secret") << true << true;
    }
    void twoTerminalsDiallingEachOtherKeepOneLink()
    {
        QFETCH(bool, secret);
        QFETCH(bool, dialled);
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        QStringList args = secret ? QStringList{QStringLiteral("--secret"), Secret} : QStringList{};
        // The last value given wins: port 0 switches discovery off.
        if (dialled)
            args << QStringLiteral("--discovery-port") << QStringLiteral("0");
        Terminal &a = network.start(QStringLiteral("T1"), 1, args);
        Terminal &b = network.start(QStringLiteral("T2"), 2, args);
        if (dialled) {
            a.send(QStringLiteral("dial 127.0.0.1 %1").arg(b.port));
            b.send(QStringLiteral("dial 127.0.0.1 %1").arg(a.port));
            QCOMPARE(a.answer(), QStringLiteral("dialling"));
            QCOMPARE(b.answer(), QStringLiteral("dialling"));
        }
        QVERIFY(answers(a, QStringLiteral("peers"), QStringLiteral("peers 1")));
        QVERIFY(answers(b, QStringLiteral("peers"), QStringLiteral("peers 1")));
        QVERIFY(holdOneLink(a, b, 1500));
        QCOMPARE(a.command("set " + Order1 + " crossed"), QStringLiteral("ok"));
        QVERIFY(answers(b, "status " + Order1, QStringLiteral("status crossed"), 15000));
    }
};

KV_TEST_GUILESS_MAIN(TestLinkCrossing)
#include "tst_linkcrossing.moc"
