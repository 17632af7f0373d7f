// The settings of the WebSocket peer's network, read from a settings store of
// the test's own.

#include "services/syncdb/websocket/peernetworksettings.h"
#include "testcaseregistry.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Each data row is written into a settings store in a temporary directory, read back through
// PeerNetworkSettings::read() and compared field by field. The store is redirected once before the
// first test and emptied before each row, so a row sees only the keys it wrote itself.
class TestPeerNetworkSettings : public QObject
{
    Q_OBJECT
private:
    // A member, so the directory outlives every test function; it is removed when the test object
    // is destroyed.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("KorvantisTest"));
        // Applies only to QSettings objects constructed afterwards, so it has to run before init()
        // creates the first one.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    }

    void init() { QSettings().clear(); }

    void theStoreDecidesWhereThePeerListensAndAnnounces_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("listen");
        QTest::addColumn<int>("discovery");
        QTest::addColumn<QStringList>("announce");
        QTest::addColumn<QByteArray>("secret");

        QTest::newRow("nothing stored: the local network")
            << QVariantMap() << "0.0.0.0" << 45678 << QStringList() << QByteArray();
        // An explicit port 0 must come back as 0, not as the 45678 expected when nothing is
        // stored.
        QTest::newRow("this machine only")
            << QVariantMap{{"listen_address", "127.0.0.1"}, {"discovery_port", 0}} << "127.0.0.1" << 0
            << QStringList() << QByteArray();
        QTest::newRow("announce list as text, secret")
            << QVariantMap{{"announce_addresses", "127.255.255.255, 10.0.0.255"}, {"secret", "s3cret"}}
            << "0.0.0.0" << 45678 << QStringList{"127.255.255.255", "10.0.0.255"} << QByteArray("s3cret");
        // A listen address that cannot be read keeps the peer on this machine.
        QTest::newRow("unreadable listen address")
            << QVariantMap{{"listen_address", "not-an-address"}, {"discovery_port", "x"}} << "127.0.0.1" << 45678
            << QStringList() << QByteArray();
    }

    void theStoreDecidesWhereThePeerListensAndAnnounces()
    {
        QFETCH(QVariantMap, stored);
        QSettings settings;
        // A row's "secret" is stored as "local_sync/secret"; the empty map stores nothing, which
        // leaves read() to its defaults.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            settings.setValue(QStringLiteral("local_sync/") + it.key(), it.value());
        settings.sync();

        const PeerNetworkSettings read = PeerNetworkSettings::read();
        QTEST(read.listenAddress.toString(), "listen");
        // QTEST needs the type the column was declared with, hence the cast to int.
        QTEST(int(read.discoveryPort), "discovery");
        QStringList announce;
        for (const QHostAddress &address : read.announceAddresses)
            announce << address.toString();
        QTEST(announce, "announce");
        QTEST(read.secret, "secret");
    }
};

KV_TEST_GUILESS_MAIN(TestPeerNetworkSettings)
#include "tst_peernetworksettings.moc"
