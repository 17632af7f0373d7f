/*
 * Checks how WaiterConfig settles its host when built from JSON: a loopback host is kept, an
 * address this machine cannot use is cleared, and with no host given one is picked from the list.
 * The other fields are read whatever becomes of the host. Expected addresses come from
 * localIPv4Addresses(), so results follow the machine's interfaces.
 */
#include "services/env/waiterconfig.h"
#include "shared/ipv4address.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QTest>

// Runs against this machine's real interfaces: 203.0.113.0/24 is a documentation
// network that no test machine has.
class TestWaiterConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hostChecks()
    {
        const WaiterConfig local(QJsonObject{{"host_ip", "localhost"}, {"ip_hosts", QJsonArray{"1.2.3.4"}}});
        QCOMPARE(local.host_ip, QStringLiteral("localhost"));
        // A localhost configuration drops the address list it was given.
        QVERIFY(local.ip_hosts.isEmpty());
        QCOMPARE(WaiterConfig(QJsonObject{{"host_ip", "127.0.0.1"}}).host_ip, QStringLiteral("127.0.0.1"));

        const WaiterConfig unreachable(QJsonObject{{"host_ip", "203.0.113.7"}, {"port", 4000}, {"user_id", 5}});
        QCOMPARE(unreachable.host_ip, QString());
        QCOMPARE(unreachable.port, 4000);
        QCOMPARE(unreachable.user_id, 5);
    }

    void hostChosenFromList()
    {
        const QStringList own = localIPv4Addresses();
        // own.first() below needs a non-empty list.
        if (own.isEmpty())
            QSKIP("this machine has no usable IPv4 address");
        const WaiterConfig chosen(QJsonObject{{"ip_hosts", QJsonArray{"203.0.113.7", own.first()}}});
        QCOMPARE(chosen.host_ip, own.first());
        // Choosing the second entry leaves the list as given, unusable address included. The extra
        // parentheses keep the macro from splitting its arguments at the commas inside the braces.
        QCOMPARE(chosen.ip_hosts, (QStringList{QStringLiteral("203.0.113.7"), own.first()}));
        QCOMPARE(WaiterConfig(QJsonObject{{"host_ip", own.first()}}).host_ip, own.first());
    }

    void defaultsAndRoundTrip()
    {
        const WaiterConfig byDefault;
        // Both sides read the interfaces, at different moments, so one that comes up or goes down
        // in between fails the comparison.
        QCOMPARE(byDefault.ip_hosts, localIPv4Addresses());
        QCOMPARE(byDefault.host_ip, QString());
        QCOMPARE(byDefault.port, 3000);
        QCOMPARE(byDefault.user_id, 0);

        WaiterConfig stored(QJsonObject{{"host_ip", "localhost"}, {"port", 3100}});
        // Set after construction, so the round trip shows that toJson() writes the current field
        // and not the object it was built from.
        stored.user_id = 12;
        const WaiterConfig back(stored.toJson());
        QCOMPARE(back.host_ip, QStringLiteral("localhost"));
        QCOMPARE(back.port, 3100);
        QCOMPARE(back.user_id, 12);
        // QJsonObject returns its keys sorted, hence the alphabetical list. ip_hosts is written
        // although the input had no such key.
        QCOMPARE(stored.toJson().keys(),
                 (QStringList{QStringLiteral("host_ip"), QStringLiteral("ip_hosts"), QStringLiteral("port"),
                              QStringLiteral("user_id")}));
    }
};

KV_TEST_GUILESS_MAIN(TestWaiterConfig)
#include "tst_waiterconfig.moc"
