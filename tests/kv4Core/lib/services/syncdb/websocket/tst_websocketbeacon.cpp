#include "logcapture.h"
#include "peernetwork.h"
#include "services/syncdb/websocket/websocketbeacon.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

namespace {
// Every beacon of a test announces to the loopback broadcast address only, so
// that several of them in one process hear each other and nothing leaves the machine.
const QHostAddress LoopbackBroadcast(QStringLiteral("127.255.255.255"));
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
        const quint16 discovery = PeerNetwork::freeUdpPort();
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
        QTest::qWait(100);
        QVERIFY(!other.hasPendingDatagrams());
        QCOMPARE(discovered.size(), 2);
    }

    // Two terminals on one machine find each other through their announcements
    // and never themselves; after `stop` a network change sends nothing.
    void twoBeaconsOnOneMachineFindEachOther()
    {
        const quint16 discovery = PeerNetwork::freeUdpPort();
        WebSocketBeacon first(discovery, 41001);
        WebSocketBeacon second(discovery, 41002);
        first.setAnnounceAddresses({LoopbackBroadcast});
        second.setAnnounceAddresses({LoopbackBroadcast});
        QSignalSpy firstFound(&first, &WebSocketBeacon::peerDiscovered);
        QSignalSpy secondFound(&second, &WebSocketBeacon::peerDiscovered);
        first.start();
        second.start();
        QTRY_VERIFY(!firstFound.isEmpty());
        QTRY_VERIFY(!secondFound.isEmpty());
        for (const QList<QVariant> &found : std::as_const(firstFound))
            QCOMPARE(found.at(1).value<ushort>(), ushort(41002));
        for (const QList<QVariant> &found : std::as_const(secondFound))
            QCOMPARE(found.at(1).value<ushort>(), ushort(41001));

        second.stop();
        firstFound.clear();
        second.onNetworkChanged();
        first.onNetworkChanged();
        QTest::qWait(200);
        QVERIFY(firstFound.isEmpty());
    }

    // A discovery port held by a program that does not share it: a warning,
    // the beacon waits for the network, and nothing is announced.
    void aPortHeldExclusivelyMakesTheBeaconWait()
    {
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
        LogCapture log;
        WebSocketBeacon beacon(holder.localPort(), 41003);
        QSignalSpy waiting(&beacon, &WebSocketBeacon::waitingForNetwork);
        beacon.start();
        QCOMPARE(waiting.size(), 1);
        QVERIFY(beacon.isWaiting());
        QCOMPARE(log.matching(QStringLiteral("[SYNCDB] op=start status=error reason=udp-bind-failed port=%1")
                                  .arg(holder.localPort()))
                     .size(),
                 1);
    }
};

QTEST_GUILESS_MAIN(TestWebSocketBeacon)
#include "tst_websocketbeacon.moc"
