// The peer sync health staff are shown: one text per cause naming its
// latest peers, over when the peer is heard, the cause mended, or a peer's
// problem not reported again for a minute; this terminal's own lasts; every
// cause has its own text.

#include "logcapture.h"
#include "services/syncdb/shared/peersynchealth.h"
#include "testcaseregistry.h"
#include "waituntil.h"

#include <QElapsedTimer>
#include <QMetaEnum>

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
        // The first change is announced at once, the ones after it together at the end of the second.
        QCOMPARE(changed.size(), 1);
        QVERIFY(changed.wait(2 * PeerSyncHealth::AnnounceMs));
        QCOMPARE(changed.size(), 2);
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

    // A flood of refusals from thousands of addresses keeps one entry per
    // cause naming the latest few, is logged once per cause, and is announced
    // at most once a second.
    void aFloodKeepsOneEntryPerCauseAndAnnouncesOnceASecond()
    {
        LogCapture log;
        PeerSyncHealth health;
        QSignalSpy changed(&health, &PeerSyncHealth::changed);
        QElapsedTimer clock;
        clock.start();
        int round = 0;
        // Reports go on for a little over two announce windows.
        while (clock.elapsed() < 2 * PeerSyncHealth::AnnounceMs + 200) {
            for (int i = 0; i < 500; ++i) {
                const QString peer = QStringLiteral("127.%1.%2.%3").arg(round % 250).arg(i / 250).arg(i % 250);
                health.report(i % 2 ? PeerSyncHealth::Cause::ProofRefused : PeerSyncHealth::Cause::NoSecretThere, peer);
            }
            ++round;
            QTest::qWait(5);
        }
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(changed.size() <= elapsed / PeerSyncHealth::AnnounceMs + 1,
                 qPrintable(QStringLiteral("%1 announcements in %2 ms").arg(changed.size()).arg(elapsed)));
        QVERIFY(changed.size() >= 2);
        const QStringList problems = health.problems();
        QCOMPARE(problems.size(), 2);
        for (const QString &problem : problems)
            QVERIFY2(problem.count(QStringLiteral("127.")) == PeerSyncHealth::PeersNamed, qPrintable(problem));
        QCOMPARE(log.matching(QStringLiteral("op=health status=unheard")).size(), 2);
        // A change within the window is announced at its end, not lost.
        const qsizetype before = changed.size();
        health.report(PeerSyncHealth::Cause::ProofRefused, QStringLiteral("pk-last"));
        QVERIFY(waitUntil([&] { return changed.size() > before; }, 2 * PeerSyncHealth::AnnounceMs));
        QVERIFY(health.problems().join(QString()).contains(QStringLiteral("pk-last")));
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

    // Every cause has a text of its own for staff, whole (no place left
    // unfilled), naming the peer reported where the cause concerns one.
    void everyCauseHasItsText()
    {
        const QMetaEnum causes = QMetaEnum::fromType<PeerSyncHealth::Cause>();
        QStringList texts;
        for (int i = 0; i < causes.keyCount(); ++i) {
            PeerSyncHealth health;
            health.report(PeerSyncHealth::Cause(causes.value(i)), QStringLiteral("pk-T9"));
            QCOMPARE(health.problems().size(), 1);
            const QString text = health.problems().first();
            QVERIFY2(!text.isEmpty() && !text.contains(QLatin1Char('%')), causes.key(i));
            QVERIFY2(!texts.contains(text), causes.key(i));
            texts << text;
        }
        PeerSyncHealth health;
        health.report(PeerSyncHealth::Cause::TerminalIdTwice, QStringLiteral("pk-T1"));
        health.report(PeerSyncHealth::Cause::SizeBoundOff, QStringLiteral("broker.example:1883"));
        QVERIFY(health.problems().join(QLatin1Char('\n')).contains(QLatin1String("pk-T1")));
        QVERIFY(health.problems().join(QLatin1Char('\n')).contains(QLatin1String("broker.example:1883")));
    }
};

KV_TEST_GUILESS_MAIN(TestPeerSyncHealth)
#include "tst_peersynchealth.moc"
