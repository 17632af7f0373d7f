// The redialler keeps a bounded number of targets, whatever a stranger
// announces: nameless addresses take each other's places, a peer known by
// name keeps its place and is still dialled.

#include "services/syncdb/websocket/peerredialler.h"
#include "testcaseregistry.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

class TestPeerRedialler : public QObject
{
    Q_OBJECT

    static QString address(int n) { return QStringLiteral("10.0.%1.%2").arg(n / 250).arg(n % 250 + 1); }

private Q_SLOTS:
    void aStrangerAnnouncingManyAddressesTakesBoundedRoom()
    {
        PeerRedialler redialler([](const QString &, const QString &, quint16) { return false; },
                                [](const QString &, quint16) { return false; });
        QSignalSpy dials(&redialler, &PeerRedialler::dial);
        constexpr int Announced = 2000;
        for (int i = 0; i < Announced / 2; ++i)
            redialler.schedule(address(i), 3000);
        QCOMPARE(redialler.targets(), PeerRedialler::MaxTargets);

        // A peer known by name finds a place, and keeps it however many more come.
        redialler.schedule(QStringLiteral("127.0.0.1"), 4000, QStringLiteral("pk-T2"));
        for (int i = Announced / 2; i < Announced; ++i)
            redialler.schedule(address(i), 3000);
        QCOMPARE(redialler.targets(), PeerRedialler::MaxTargets);
        redialler.dialNow();
        QCOMPARE(dials.size(), PeerRedialler::MaxTargets);
        bool peerDialled = false;
        for (const QList<QVariant> &dial : dials)
            peerDialled = peerDialled || (dial.at(0).toString() == QLatin1String("127.0.0.1") && dial.at(1).toUInt() == 4000);
        QVERIFY(peerDialled);

        // Named peers fill every place: a nameless newcomer finds none, a named one takes the place of the one dialled most.
        redialler.clear();
        for (int i = 0; i < PeerRedialler::MaxTargets; ++i)
            redialler.schedule(address(i), 4000, QStringLiteral("pk-P%1").arg(i));
        redialler.dialNow();
        redialler.schedule(address(Announced), 3000);
        QCOMPARE(redialler.targets(), PeerRedialler::MaxTargets);
        dials.clear();
        redialler.schedule(QStringLiteral("127.0.0.1"), 4000, QStringLiteral("pk-T2"));
        redialler.dialNow();
        QCOMPARE(redialler.targets(), PeerRedialler::MaxTargets);
        QCOMPARE(dials.size(), PeerRedialler::MaxTargets);
        QVERIFY(std::none_of(dials.cbegin(), dials.cend(),
                             [](const QList<QVariant> &dial) { return dial.at(0).toString() == address(Announced); }));
    }
};

KV_TEST_GUILESS_MAIN(TestPeerRedialler)
#include "tst_peerredialler.moc"
