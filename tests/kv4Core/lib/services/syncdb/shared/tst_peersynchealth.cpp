// The peer sync health staff are shown: one text per cause naming its
// latest peers, over when the peer is heard, the cause mended, or a peer's
// problem not reported again for a minute; this terminal's own lasts.

#include "services/syncdb/shared/peersynchealth.h"

#include <QSignalSpy>
#include <QTest>

class TestPeerSyncHealth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aProblemLastsWhileItIsReported()
    {
        qint64 now = 1'800'000'000'000;
        PeerSyncHealth health;
        health.setClock([&now] { return now; });
        QSignalSpy changed(&health, &PeerSyncHealth::changed);

        for (const char *peer : {"pk-1", "pk-2", "pk-3", "pk-4", "pk-2"})
            health.report(PeerSyncHealth::Cause::ClockApart, QString::fromLatin1(peer));
        health.report(PeerSyncHealth::Cause::ProofRefused, QStringLiteral("pk-2"));
        health.report(PeerSyncHealth::Cause::ShortSecretHere);
        QCOMPARE(changed.size(), 6); // a peer reported again changes nothing
        const QStringList problems = health.problems();
        QCOMPARE(problems.size(), 3);
        QVERIFY2(problems.at(0).contains(QStringLiteral("pk-3, pk-4, pk-2")), qPrintable(problems.at(0)));
        QVERIFY(!problems.at(0).contains(QStringLiteral("pk-1")));

        // Heard from, a peer's problems are over under every cause.
        health.heard(QStringLiteral("pk-2"));
        QVERIFY(!health.has(PeerSyncHealth::Cause::ProofRefused));
        QVERIFY(health.problems().at(0).contains(QStringLiteral("pk-3, pk-4 ")));

        // A minute without a report ends a peer's problem, never this terminal's own.
        now += PeerSyncHealth::LastsMs - 1;
        health.report(PeerSyncHealth::Cause::ClockApart, QStringLiteral("pk-4"));
        now += 1;
        QTRY_VERIFY(!health.problems().at(0).contains(QStringLiteral("pk-3")));
        QVERIFY(health.problems().at(0).contains(QStringLiteral(" pk-4 ")));
        now += PeerSyncHealth::LastsMs;
        QTRY_VERIFY(!health.has(PeerSyncHealth::Cause::ClockApart));
        QVERIFY(health.has(PeerSyncHealth::Cause::ShortSecretHere));
        health.mended(PeerSyncHealth::Cause::ShortSecretHere);
        QVERIFY(health.problems().isEmpty());
    }

    // A peer's name comes from the network: staff see at most 64 characters of it.
    void aLongNameIsCut()
    {
        PeerSyncHealth health;
        health.report(PeerSyncHealth::Cause::NoSecretThere, QString(10000, QLatin1Char('n')));
        QVERIFY(health.problems().first().contains(QString(64, QLatin1Char('n'))));
        QVERIFY(!health.problems().first().contains(QString(65, QLatin1Char('n'))));
        health.clear();
        QVERIFY(health.problems().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPeerSyncHealth)
#include "tst_peersynchealth.moc"
