/*
 * Runs two functions on hand-made lists of interface entries, so the expected results do not
 * depend on the network of the machine. The entry() helper turns an address and mask into one list
 * element. One test expects the filtered address list, and the other feeds rows of candidates to a
 * fixed set of three subnets.
 */
#include "shared/ipv4/ipv4.h"

#include <QTest>

namespace {

QNetworkAddressEntry entry(const char *ip, const char *mask)
{
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(QString::fromLatin1(ip)));
    e.setNetmask(QHostAddress(QString::fromLatin1(mask)));
    return e;
}

} // namespace

class TestIpv4 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void localAddressesSkipLoopbackLinkLocalAndMulticast()
    {
        const QList<QNetworkAddressEntry> entries{
            entry("127.0.0.1", "255.0.0.0"),    entry("169.254.3.4", "255.255.0.0"),
            entry("192.168.0.5", "255.255.255.0"), entry("224.0.0.1", "240.0.0.0"),
            entry("10.0.0.2", "255.0.0.0"),     entry("192.168.0.5", "255.255.255.0"),
        };
        QCOMPARE(localIPv4Addresses(entries),
                 (QStringList{QStringLiteral("192.168.0.5"), QStringLiteral("10.0.0.2"),
                              QStringLiteral("192.168.0.5")}));
    }

    void pickFirstCandidateOnALocalSubnet_data()
    {
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("picked");
        QTest::newRow("outside") << QStringList{"10.1.2.3"} << QString();
        QTest::newRow("second candidate") << QStringList{"10.0.0.7", "192.168.0.20"} << "192.168.0.20";
        QTest::newRow("earliest wins") << QStringList{"192.168.0.30", "192.168.0.20"} << "192.168.0.30";
        QTest::newRow("unparsable skipped") << QStringList{"not-an-ip", "192.168.0.9"} << "192.168.0.9";
        QTest::newRow("empty") << QStringList{} << QString();
        QTest::newRow("link-local entry still counts") << QStringList{"169.254.9.9"} << "169.254.9.9";
    }
    void pickFirstCandidateOnALocalSubnet()
    {
        QFETCH(QStringList, candidates);
        QFETCH(QString, picked);
        const QList<QNetworkAddressEntry> entries{entry("127.0.0.1", "255.0.0.0"),
                                                  entry("192.168.0.5", "255.255.255.0"),
                                                  entry("169.254.3.4", "255.255.0.0")};
        QCOMPARE(pickLocalAddress(candidates, entries), picked);
    }
};

QTEST_GUILESS_MAIN(TestIpv4)
#include "tst_ipv4.moc"
