#include "logcapture.h"
#include "peermessages.h"
#include "reservedport.h"
#include "services/syncdb/websocket/websocketbeacon.h"
#include "testcaseregistry.h"
#include "waituntil.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <malloc.h>
#include <memory>
#include <vector>

namespace {
// Every beacon of a test announces to the loopback broadcast address only, so
// that several of them in one process hear each other and nothing leaves the machine.
const QHostAddress LoopbackBroadcast(QStringLiteral("127.255.255.255"));
const QByteArray Secret("s3cret-of-the-point-0123456789abcdef");

using PeerMessages::signedDatagram;
} // namespace

class TestWebSocketBeacon : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsOnlyWellFormedDatagrams_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("announcement");
        QTest::newRow("announcement") << QByteArray("KXPEER:45679") << 45679 << true;
        QTest::newRow("answer") << QByteArray("KXPEER-ACK:45679") << 45679 << false;
        QTest::newRow("zero") << QByteArray("KXPEER:0") << 0 << true;
        QTest::newRow("no number") << QByteArray("KXPEER:") << 0 << true;
        QTest::newRow("too large") << QByteArray("KXPEER:65536") << 0 << true;
        QTest::newRow("trailing text") << QByteArray("KXPEER:12x") << 0 << true;
        QTest::newRow("other case") << QByteArray("kxpeer:1234") << 0 << true;
        QTest::newRow("other prefix") << QByteArray("HELLO:1234") << 0 << true;
    }
    void readsOnlyWellFormedDatagrams()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(int, port);
        QFETCH(bool, announcement);
        bool isAnnouncement = false;
        QCOMPARE(int(WebSocketBeacon::parseDatagram(datagram, &isAnnouncement)), port);
        if (port)
            QCOMPARE(isAnnouncement, announcement);
    }

    // Another program's announcement is answered on its source port and
    // reported; its answer is reported and not answered; malformed datagrams
    // and the beacon's own port from this machine are neither.
    void answersAndReportsOtherTerminals()
    {
        const ReservedPort reserved;
        const quint16 discovery = reserved.number();
        WebSocketBeacon beacon(discovery, 45679);
        beacon.setAnnounceAddresses({LoopbackBroadcast});
        QSignalSpy discovered(&beacon, &WebSocketBeacon::peerDiscovered);
        beacon.start();

        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress::LocalHost, 0));
        const auto send = [&](const QByteArray &datagram) {
            other.writeDatagram(datagram, QHostAddress::LocalHost, discovery);
        };
        for (const QByteArray &junk : {QByteArray("KXPEER:0"), QByteArray("KXPEER:12x"), QByteArray("kxpeer:5555"),
                                       QByteArray("KXPEER:45679")})
            send(junk);
        send("KXPEER:5555");
        QTRY_COMPARE(discovered.size(), 1);
        QCOMPARE(discovered.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(discovered.at(0).at(1).value<ushort>(), ushort(5555));
        QTRY_VERIFY(other.hasPendingDatagrams());
        QCOMPARE(other.receiveDatagram().data(), QByteArray("KXPEER-ACK:45679"));

        send("KXPEER-ACK:6666");
        QTRY_COMPARE(discovered.size(), 2);
        QCOMPARE(discovered.at(1).at(1).value<ushort>(), ushort(6666));
        // A negative check: the answer, taken above, is not answered.
        QTest::qWait(100);
        QVERIFY(!other.hasPendingDatagrams());
        QCOMPARE(discovered.size(), 2);
    }

    // With a point secret only a datagram signed under it, fresh and not
    // taken before is reported, as its sender's name; each refused one says
    // why. Without a secret a signed one is refused as such.
    void withASecretOnlySignedFreshDatagramsAreTaken_data()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 window = WebSocketBeacon::FreshnessMs;
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::addColumn<QList<int>>("ports"); // the ports reported, in order
        QTest::addColumn<QStringList>("refusals");
        const QByteArray good = signedDatagram(Secret, "A", 5001, now, "pk-B");
        QTest::newRow("signed") << Secret << QList<QByteArray>{good} << QList<int>{5001} << QStringList();
        QTest::newRow("signed answer") << Secret << QList<QByteArray>{signedDatagram(Secret, "K", 5002, now, "pk-B")}
                                       << QList<int>{5002} << QStringList();
        QTest::newRow("played back") << Secret << QList<QByteArray>{good, good} << QList<int>{5001}
                                     << QStringList{"replayed"};
        QTest::newRow("older than one taken")
            << Secret << QList<QByteArray>{good, signedDatagram(Secret, "A", 5003, now - 1, "pk-B")} << QList<int>{5001}
            << QStringList{"replayed"};
        QTest::newRow("each sender its own counter")
            << Secret << QList<QByteArray>{good, signedDatagram(Secret, "A", 5004, now - 1, "pk-C")}
            << QList<int>{5001, 5004} << QStringList();
        QTest::newRow("unsigned") << Secret << QList<QByteArray>{"KXPEER:5005", "KXPEER-ACK:5005"} << QList<int>()
                                  << QStringList{"unsigned", "unsigned"};
        QTest::newRow("another secret")
            << Secret << QList<QByteArray>{signedDatagram("another-secret-0123456789abcdefgh", "A", 5006, now, "pk-B")}
            << QList<int>() << QStringList{"bad-signature"};
        QByteArray altered = good;
        altered.replace(":5001:", ":5007:");
        QTest::newRow("port altered") << Secret << QList<QByteArray>{altered} << QList<int>() << QStringList{"bad-signature"};
        QTest::newRow("stale") << Secret << QList<QByteArray>{signedDatagram(Secret, "A", 5008, now - window - 60000, "pk-B")}
                               << QList<int>() << QStringList{"stale"};
        QTest::newRow("ahead") << Secret << QList<QByteArray>{signedDatagram(Secret, "A", 5009, now + window + 60000, "pk-B")}
                               << QList<int>() << QStringList{"stale"};
        QTest::newRow("own name") << Secret << QList<QByteArray>{signedDatagram(Secret, "A", 5010, now, "pk-self")}
                                  << QList<int>() << QStringList();
        QTest::newRow("no secret here") << QByteArray() << QList<QByteArray>{good, "KXPEER:5011"} << QList<int>{5011}
                                        << QStringList{"signed-without-secret"};
    }
    void withASecretOnlySignedFreshDatagramsAreTaken()
    {
        QFETCH(QByteArray, secret);
        QFETCH(QList<QByteArray>, sent);
        QFETCH(QList<int>, ports);
        QFETCH(QStringList, refusals);
        const ReservedPort reserved;
        const quint16 discovery = reserved.number();
        WebSocketBeacon beacon(discovery, 45679);
        beacon.setAnnounceAddresses({LoopbackBroadcast});
        beacon.setSigning(secret, QStringLiteral("pk-self"));
        QSignalSpy discovered(&beacon, &WebSocketBeacon::peerDiscovered);
        QSignalSpy refused(&beacon, &WebSocketBeacon::announcementRefused);
        beacon.start();
        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress::LocalHost, 0));
        // A last datagram every case takes marks the end of the ones sent before it.
        const QByteArray marker = secret.isEmpty() ? QByteArray("KXPEER:6000")
                                                   : signedDatagram(secret, "A", 6000,
                                                                    QDateTime::currentMSecsSinceEpoch(), "pk-marker");
        for (const QByteArray &datagram : sent + QList<QByteArray>{marker})
            QVERIFY(other.writeDatagram(datagram, QHostAddress::LocalHost, discovery) == datagram.size());
        QTRY_VERIFY(!discovered.isEmpty() && discovered.last().at(1).value<ushort>() == 6000);
        QList<int> reported;
        for (const QList<QVariant> &found : std::as_const(discovered))
            reported << found.at(1).value<ushort>();
        QCOMPARE(reported, ports + QList<int>{6000});
        if (!secret.isEmpty() && !ports.isEmpty())
            QCOMPARE(discovered.first().at(2).toString(), QStringLiteral("pk-B"));
        QStringList reasons;
        for (const QList<QVariant> &refusal : std::as_const(refused))
            reasons << refusal.at(1).toString();
        QCOMPARE(reasons, refusals);
    }

    // A flood of datagrams from 250 addresses (unsigned, signed with a made-up
    // proof, played back, and of no kind) is refused at a cost that does not
    // stay: each one of ours is reported once as refused, what the process
    // holds does not grow with them, and a terminal's announcement amid the
    // flood is taken.
    void aFloodFromManyAddressesLeavesNothingBehind()
    {
        const ReservedPort reserved;
        const quint16 discovery = reserved.number();
        WebSocketBeacon beacon(discovery, 45679);
        beacon.setAnnounceAddresses({LoopbackBroadcast});
        beacon.setSigning(Secret, QStringLiteral("pk-self"));
        QSignalSpy discovered(&beacon, &WebSocketBeacon::peerDiscovered);
        // Counted, not recorded: a spy would hold every refusal.
        qint64 refusals = 0;
        connect(&beacon, &WebSocketBeacon::announcementRefused, this, [&] { ++refusals; });
        beacon.start();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QByteArray taken = signedDatagram(Secret, "A", 5001, now, "pk-R");
        std::vector<std::unique_ptr<QUdpSocket>> strangers;
        for (quint32 n = 1; n <= 250; ++n) {
            strangers.push_back(std::make_unique<QUdpSocket>());
            QVERIFY(strangers.back()->bind(QHostAddress(QHostAddress(QStringLiteral("127.0.1.0")).toIPv4Address() + n), 0));
        }
        strangers.front()->writeDatagram(taken, QHostAddress::LocalHost, discovery);
        QVERIFY(waitUntil([&] { return discovered.size() == 1; }));
        const QList<QByteArray> refused{"KXPEER:5002", "KXPEER-ACK:5002",
                                        signedDatagram("another-secret-0123456789abcdefgh", "A", 5003, now, "pk-X"),
                                        taken};
        qint64 sent = 0;
        // In rounds small enough for the socket's receive buffer, each read
        // whole before the next; the first rounds warm up what is made once.
        const auto round = [&] {
            for (int i = 0; i < 16; ++i) {
                QUdpSocket &from = *strangers[size_t((sent / 4 + i) % 250)];
                for (const QByteArray &datagram : refused)
                    from.writeDatagram(datagram, QHostAddress::LocalHost, discovery);
                from.writeDatagram("GET / HTTP/1.1", QHostAddress::LocalHost, discovery);
                sent += refused.size();
            }
            return waitUntil([&] { return refusals == sent; });
        };
        for (int i = 0; i < 20; ++i)
            QVERIFY(round());
        const size_t heldBefore = mallinfo2().uordblks;
        for (int i = 0; i < 400; ++i)
            QVERIFY2(round(), qPrintable(QStringLiteral("%1 of %2 refused").arg(refusals).arg(sent)));
        const qint64 grown = qint64(mallinfo2().uordblks) - qint64(heldBefore);
        QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("%1 bytes more held after %2 datagrams").arg(grown).arg(sent)));
        strangers.back()->writeDatagram(signedDatagram(Secret, "A", 5004, QDateTime::currentMSecsSinceEpoch(), "pk-T"),
                                        QHostAddress::LocalHost, discovery);
        QVERIFY(waitUntil([&] { return discovered.size() == 2; }));
        QCOMPARE(discovered.last().at(2).toString(), QStringLiteral("pk-T"));
    }

    // Two terminals on one machine find each other through their announcements
    // (with a secret, signed in their names) and never themselves; after
    // `stop` a network change sends nothing.
    void twoBeaconsOnOneMachineFindEachOther_data()
    {
        QTest::addColumn<QByteArray>("secret");
        QTest::newRow("no secret") << QByteArray();
        QTest::newRow("secret") << Secret;
    }
    void twoBeaconsOnOneMachineFindEachOther()
    {
        QFETCH(QByteArray, secret);
        const ReservedPort reserved;
        const quint16 discovery = reserved.number();
        WebSocketBeacon first(discovery, 41001);
        WebSocketBeacon second(discovery, 41002);
        first.setSigning(secret, QStringLiteral("pk-first"));
        second.setSigning(secret, QStringLiteral("pk-second"));
        first.setAnnounceAddresses({LoopbackBroadcast});
        second.setAnnounceAddresses({LoopbackBroadcast});
        QSignalSpy firstFound(&first, &WebSocketBeacon::peerDiscovered);
        QSignalSpy secondFound(&second, &WebSocketBeacon::peerDiscovered);
        first.start();
        second.start();
        QTRY_VERIFY(!firstFound.isEmpty());
        QTRY_VERIFY(!secondFound.isEmpty());
        for (const QList<QVariant> &found : std::as_const(firstFound)) {
            QCOMPARE(found.at(1).value<ushort>(), ushort(41002));
            QCOMPARE(found.at(2).toString(), secret.isEmpty() ? QString() : QStringLiteral("pk-second"));
        }
        for (const QList<QVariant> &found : std::as_const(secondFound)) {
            QCOMPARE(found.at(1).value<ushort>(), ushort(41001));
            QCOMPARE(found.at(2).toString(), secret.isEmpty() ? QString() : QStringLiteral("pk-first"));
        }

        second.stop();
        firstFound.clear();
        second.onNetworkChanged();
        first.onNetworkChanged();
        // A negative check: the stopped beacon neither announces nor answers.
        QTest::qWait(200);
        QVERIFY(firstFound.isEmpty());
    }

    // A discovery port held by a program that does not share it: one warning,
    // the beacon waits for the network and is tried again every RebindMs
    // without a warning each time; once the port is let go the beacon binds
    // it, says so, and takes announcements. A beacon stopped meanwhile stops
    // trying.
    void aPortHeldElsewhereIsBoundOnceLetGo_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("started") << false;
        QTest::newRow("stopped while waiting") << true;
    }
    void aPortHeldElsewhereIsBoundOnceLetGo()
    {
        QFETCH(bool, stopped);
        auto holder = std::make_unique<QUdpSocket>();
        QVERIFY(holder->bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
        const quint16 port = holder->localPort();
        LogCapture log;
        WebSocketBeacon beacon(port, 41003);
        beacon.setAnnounceAddresses({LoopbackBroadcast});
        QSignalSpy waiting(&beacon, &WebSocketBeacon::waitingForNetwork);
        QSignalSpy available(&beacon, &WebSocketBeacon::networkAvailable);
        QSignalSpy discovered(&beacon, &WebSocketBeacon::peerDiscovered);
        beacon.start();
        QCOMPARE(waiting.size(), 1);
        QVERIFY(beacon.isWaiting());
        const QString failed = QStringLiteral("[SYNCDB] op=start status=error reason=udp-bind-failed port=%1").arg(port);
        // Two more tries while the port is held.
        QTest::qWait(2 * WebSocketBeacon::RebindMs + 500);
        QCOMPARE(log.matching(failed).size(), 1);
        QVERIFY(available.isEmpty());

        if (stopped)
            beacon.stop();
        holder.reset();
        const QString bound = QStringLiteral("[SYNCDB] op=start status=bound port=%1").arg(port);
        if (stopped) {
            // A negative check over two periods of the retry.
            QTest::qWait(2 * WebSocketBeacon::RebindMs + 500);
            QVERIFY(log.matching(bound).isEmpty());
            QUdpSocket again;
            QVERIFY(again.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress));
            return;
        }
        QVERIFY(waitUntil([&] { return !available.isEmpty(); }, 10 * WebSocketBeacon::RebindMs));
        QVERIFY(!beacon.isWaiting());
        QCOMPARE(log.matching(bound).size(), 1);
        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress::LocalHost, 0));
        other.writeDatagram("KXPEER:5555", QHostAddress::LocalHost, port);
        QVERIFY(waitUntil([&] { return discovered.size() == 1; }));
        QCOMPARE(discovered.first().at(1).value<ushort>(), ushort(5555));
    }
};

KV_TEST_GUILESS_MAIN(TestWebSocketBeacon)
#include "tst_websocketbeacon.moc"
