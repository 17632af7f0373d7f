/*
 * Exercises the IPv4 helpers: text to octets and back, octet merging and masking, stepping to the
 * next address, subnet comparison, and choosing among a machine's addresses. The selection tests
 * feed a made-up interface list from machine(), so their results do not depend on the host. The
 * last test calls the same functions without a list and checks only rules that hold on whatever
 * machine runs it.
 */
#include "shared/ipv4address.h"
#include "testcaseregistry.h"

#include <QJsonObject>
#include <QTest>

namespace {

// Both arguments must be of the same family, since the prefix length comes from the mask: IPv4
// entries take a dotted mask, the IPv6 one a colon mask.
QNetworkAddressEntry entry(const QString &ip, const QString &mask)
{
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(ip));
    e.setNetmask(QHostAddress(mask));
    return e;
}

// The defaults describe a wired card that is up and not loopback, so a call names only what
// differs. The list is taken by value and moved into the result.
NetworkInterfaceInfo interface(const QString &name, QList<QNetworkAddressEntry> entries,
                               QNetworkInterface::InterfaceType type = QNetworkInterface::Ethernet,
                               bool up = true, bool loopback = false)
{
    return {name, up, loopback, type, std::move(entries)};
}

// A machine with a wired and a wireless card, a link-local-only card, a
// virtual bridge, a card that is down and the loopback interface.
QList<NetworkInterfaceInfo> machine()
{
    return {
        interface("lo", {entry("127.0.0.1", "255.0.0.0")}, QNetworkInterface::Loopback, true, true),
        interface("eth0", {entry("192.168.1.10", "255.255.255.0"), entry("fe80::1", "ffff:ffff:ffff:ffff::"),
                           entry("224.0.0.5", "255.255.255.0")}),
        interface("wlan0", {entry("10.20.30.40", "255.255.0.0")}, QNetworkInterface::Wifi),
        interface("eth1", {entry("169.254.10.20", "255.255.0.0")}),
        interface("virbr0", {entry("172.16.0.1", "255.255.0.0")}, QNetworkInterface::Virtual),
        interface("eth2", {entry("192.168.7.7", "255.255.255.0")}, QNetworkInterface::Ethernet, false),
        interface("odd", {entry("10.99.0.2", "255.255.255.0")}, QNetworkInterface::Unknown),
    };
}

} // namespace

class TestIPv4Address : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formatsAndParses()
    {
        QCOMPARE(formatIPv4({10, 0, 0, 1}), QStringLiteral("10.0.0.1"));
        IPv4Octets octets{};
        // Parsing does not reject a number above 255 but keeps its low eight bits: 300 - 256 = 44.
        parseIPv4(QStringLiteral("300.1.2.3"), octets);
        QCOMPARE(octets, (IPv4Octets{44, 1, 2, 3}));
        // The pieces are 1, an empty one, x and 4. The 4 lands in the third octet and the last
        // octet is 0, so a bad piece does not always hold its position.
        parseIPv4(QStringLiteral("1..x.4"), octets);
        QCOMPARE(octets, (IPv4Octets{1, 0, 4, 0}));
        // The array still holds 1, 0, 4, 0 here, so the zeros also show that old octets are
        // overwritten when the text is not IPv4.
        parseIPv4(QStringLiteral("::1"), octets);
        QCOMPARE(octets, (IPv4Octets{0, 0, 0, 0}));
    }

    void combinesOctets_data()
    {
        QTest::addColumn<bool>("merge");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("result");
        QTest::newRow("merge") << true << "0.0.5.0" << "192.168.1.1" << "192.168.5.1";
        QTest::newRow("merge keeps a") << true << "10.1.2.3" << "192.168.1.1" << "10.1.2.3";
        QTest::newRow("network") << false << "192.168.1.77" << "255.255.255.0" << "192.168.1.0";
        // The mask cuts through the third octet: 47 & 240 = 32, and the last octet becomes 0.
        QTest::newRow("network /20") << false << "10.1.47.9" << "255.255.240.0" << "10.1.32.0";
    }
    void combinesOctets()
    {
        QFETCH(bool, merge);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, result);
        QCOMPARE(merge ? mergeIPv4(a, b) : networkAddress(a, b), result);
    }

    void stepsToNextAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("next");
        QTest::newRow("plain") << "192.168.1.254" << "192.168.1.255";
        QTest::newRow("carry one") << "192.168.1.255" << "192.168.2.0";
        QTest::newRow("carry three") << "10.255.255.255" << "11.0.0.0";
        QTest::newRow("end of space") << "255.255.255.255" << "";
        QTest::newRow("not IPv4") << "fe80::1" << "";
    }
    void stepsToNextAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, next);
        const QHostAddress result = nextIPv4Address(QHostAddress(address));
        if (next.isEmpty())
            QVERIFY(result.isNull());
        else
            QCOMPARE(result, QHostAddress(next));
    }

    void comparesSubnets()
    {
        const QHostAddress mask(QStringLiteral("255.255.255.0"));
        QVERIFY(isSameSubnet(QHostAddress("192.168.1.10"), QHostAddress("192.168.1.200"), mask));
        QVERIFY(!isSameSubnet(QHostAddress("192.168.1.10"), QHostAddress("192.168.2.10"), mask));
        // A zero mask leaves no bits to compare, so two unrelated addresses count as one subnet.
        QVERIFY(isSameSubnet(QHostAddress("192.168.1.10"), QHostAddress("8.8.8.8"), QHostAddress("0.0.0.0")));
    }

    void listsUsableLocalAddresses()
    {
        // The loopback, IPv6, multicast and link-local entries and the card that is down drop out.
        // Virtual and unknown interface types stay, and the order follows the interface list.
        QCOMPARE(localIPv4Addresses(machine()),
                 (QStringList{"192.168.1.10", "10.20.30.40", "172.16.0.1", "10.99.0.2"}));
        // The same address on two interfaces is listed twice; duplicates are not merged.
        QList<NetworkInterfaceInfo> twice{interface("a", {entry("10.0.0.2", "255.0.0.0")}),
                                          interface("b", {entry("10.0.0.2", "255.0.0.0")})};
        QCOMPARE(localIPv4Addresses(twice), (QStringList{"10.0.0.2", "10.0.0.2"}));
    }

    void picksFirstCandidateOnALocalNetwork_data()
    {
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("picked");
        QTest::newRow("none") << QStringList() << "";
        QTest::newRow("only unparsable") << QStringList{"", "host.local", "1.2.3"} << "";
        QTest::newRow("earliest match wins")
            << QStringList{"8.8.8.8", "10.20.99.1", "192.168.1.50"} << "10.20.99.1";
        QTest::newRow("loopback interface ignored") << QStringList{"127.0.0.5"} << "";
        QTest::newRow("interface down ignored") << QStringList{"192.168.7.8"} << "";
        QTest::newRow("link-local entry still a network") << QStringList{"169.254.3.3"} << "169.254.3.3";
    }
    void picksFirstCandidateOnALocalNetwork()
    {
        QFETCH(QStringList, candidates);
        QFETCH(QString, picked);
        QCOMPARE(pickLocalAddress(candidates, machine()), picked);
    }

    void describesInterfacesAsJson()
    {
        QJsonArray expected;
        const auto add = [&expected](const char *name, const char *ip, const char *mask) {
            expected.append(QJsonObject{{"name", name}, {"ip", ip}, {"mask", mask}});
        };
        // The JSON follows yet another filter: multicast and link-local entries stay, while the
        // virtual bridge, the loopback interface, the card that is down and the IPv6 entry are
        // left out.
        add("eth0", "192.168.1.10", "255.255.255.0");
        add("eth0", "224.0.0.5", "255.255.255.0");
        add("wlan0", "10.20.30.40", "255.255.0.0");
        add("eth1", "169.254.10.20", "255.255.0.0");
        add("odd", "10.99.0.2", "255.255.255.0");
        QCOMPARE(networkInterfacesJson(machine()), expected);
    }

    // The machine's own interfaces: whatever they are, the rules hold.
    void readsThisMachine()
    {
        for (const QString &text : localIPv4Addresses()) {
            const QHostAddress address(text);
            QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
            QVERIFY(!address.isLoopback());
            QVERIFY(!address.isLinkLocal());
            QVERIFY(!address.isMulticast());
            // Each listed address lies in its own interface's subnet, so it must be picked, and
            // the loopback candidate before it must be passed over.
            QCOMPARE(pickLocalAddress({QStringLiteral("127.0.0.1"), text}), text);
        }
        QVERIFY(pickLocalAddress({QStringLiteral("127.0.0.1")}).isEmpty());
        for (const QJsonValue &value : networkInterfacesJson()) {
            const QJsonObject object = value.toObject();
            QVERIFY(!object.value("name").toString().isEmpty());
            QCOMPARE(QHostAddress(object.value("ip").toString()).protocol(), QAbstractSocket::IPv4Protocol);
        }
    }
};

KV_TEST_GUILESS_MAIN(TestIPv4Address)
#include "tst_ipv4address.moc"
