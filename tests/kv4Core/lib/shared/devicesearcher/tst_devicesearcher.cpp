#include "fakebluetoothscanner.h"
#include "fulllistener.h"
#include "reservedport.h"
#include "shared/permission/permissionrequester.h"
#include "shared/devicesearcher/devicejson.h"
#include "shared/devicesearcher/devicesearcher.h"
#include "testcaseregistry.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/socket.h>

#include <memory>

namespace {

// A device on the network as the test plays it: a listener on a loopback
// address of 127.0.1.x and a port of the system's choice.
class StandIn : public QObject
{
public:
    enum Kind { Answers, Resets, Silent };

    StandIn(const QString &address, Kind kind) : m_kind(kind)
    {
        if (kind == Silent) {
            // A probe hears nothing at all.
            m_silent = std::make_unique<FullListener>(QHostAddress(address));
            QVERIFY2(m_silent->isFull(), qPrintable(m_silent->errorString()));
            return;
        }
        // The search dials every address at every stand-in's port: a port the
        // kernel hands out could be another test's server on all addresses
        // too, and that one would answer as a device here.
        QVERIFY2(m_port.number() != 0, "no port could be reserved");
        QVERIFY2(m_server.listen(QHostAddress(address), m_port.number()), qPrintable(m_server.errorString()));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++accepted;
                if (m_kind == Resets) {
                    const linger hardClose{1, 0};
                    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hardClose,
                                 sizeof hardClose);
                    socket->abort();
                    socket->deleteLater();
                }
            }
        });
    }

    QString address() const { return (m_silent ? m_silent->address() : m_server.serverAddress()).toString(); }
    int port() const { return m_silent ? m_silent->port() : m_server.serverPort(); }
    int accepted = 0;

private:
    Kind m_kind;
    ReservedPort m_port;
    QTcpServer m_server;
    std::unique_ptr<FullListener> m_silent;
};

QList<QJsonObject> devicesOf(const QSignalSpy &spy)
{
    QList<QJsonObject> devices;
    for (const QList<QVariant> &arguments : spy)
        devices << arguments.at(0).toJsonObject();
    std::sort(devices.begin(), devices.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("ip")).toString() < b.value(QStringLiteral("ip")).toString();
    });
    return devices;
}

QJsonObject ipDevice(const QString &ip, int port, const QString &type)
{
    return {{QStringLiteral("ip"), ip},
            {QStringLiteral("port"), port},
            {QStringLiteral("macAddress"), QStringLiteral("48:00:44:44:66:55")},
            {QStringLiteral("type"), type},
            {QStringLiteral("connectionType"), QStringLiteral("ip")}};
}

} // namespace

class TestDeviceSearcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typeByPort_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("type");
        QTest::newRow("9100") << 9100 << QStringLiteral("Принтер");
        QTest::newRow("6001") << 6001 << QStringLiteral("Принтер");
        QTest::newRow("555") << 555 << QStringLiteral("Ккт");
        QTest::newRow("5555") << 5555 << QStringLiteral("Ккт");
        QTest::newRow("4778") << 4778 << QStringLiteral("Ккт");
        QTest::newRow("4001") << 4001 << QStringLiteral("Эквайринг");
        QTest::newRow("8888") << 8888 << QStringLiteral("Эквайринг");
        QTest::newRow("80") << 80 << QStringLiteral("Неизвестное устройство");
        QTest::newRow("0") << 0 << QStringLiteral("Неизвестное устройство");
    }
    // The record: its members in order, the kind by port, the one hardware address.
    void typeByPort()
    {
        QFETCH(int, port);
        QFETCH(QString, type);
        const QJsonObject device = deviceJson(QHostAddress(QStringLiteral("127.0.1.7")), port);
        QCOMPARE(device.keys(), (QStringList{"ip", "macAddress", "port", "type"}));
        QCOMPARE(device.value(QStringLiteral("ip")).toString(), QStringLiteral("127.0.1.7"));
        QCOMPARE(device.value(QStringLiteral("port")).toInt(), port);
        QCOMPARE(device.value(QStringLiteral("macAddress")).toString(), QStringLiteral("48:00:44:44:66:55"));
        QCOMPARE(device.value(QStringLiteral("type")).toString(), type);
    }

    void probedPortsInTableOrder()
    {
        QCOMPARE(DevicePorts::probed(), (QList<int>{5555, 555, 4778, 9100, 6001, 8888, 4001}));
        DeviceSearcher searcher;
        QCOMPARE(searcher.workerCount(), QThreadPool::globalInstance()->maxThreadCount());
    }

    // A search over stand-ins: each device that takes the connection is
    // reported once, under the port it serves, also one that resets at once;
    // a closed port and a device that never answers are not; an address not
    // given is never dialled; the search ends once, within the probe time-out.
    void findsTheStandIns()
    {
        StandIn fiscal(QStringLiteral("127.0.1.10"), StandIn::Answers);
        StandIn printer(QStringLiteral("127.0.1.11"), StandIn::Answers);
        StandIn card(QStringLiteral("127.0.1.12"), StandIn::Answers);
        StandIn resets(QStringLiteral("127.0.1.13"), StandIn::Resets);
        StandIn silent(QStringLiteral("127.0.1.14"), StandIn::Silent);
        StandIn notGiven(QStringLiteral("127.0.1.15"), StandIn::Answers);

        DeviceSearcher searcher;
        searcher.setWorkerCount(3);
        searcher.setProbeTimeout(300);
        QList<QHostAddress> addresses;
        for (int host = 10; host <= 14; ++host)
            addresses << QHostAddress(QStringLiteral("127.0.1.%1").arg(host));
        addresses << QHostAddress(QStringLiteral("127.0.1.16")); // nothing there
        searcher.setAddresses(addresses);
        searcher.setProbePorts({555, 9100, 4001, 6001, 8888});
        searcher.setDialPorts({{555, fiscal.port()},
                               {9100, printer.port()},
                               {4001, card.port()},
                               {6001, resets.port()},
                               {8888, silent.port()}});
        // The stand-in that is not searched listens on a port the search dials.
        QTcpServer decoy;
        QVERIFY(decoy.listen(QHostAddress(QStringLiteral("127.0.1.15")), quint16(printer.port())));
        int decoyDialled = 0;
        connect(&decoy, &QTcpServer::newConnection, this, [&] { ++decoyDialled; });

        QSignalSpy found(&searcher, &DeviceSearcher::deviceSearched);
        QSignalSpy finished(&searcher, &DeviceSearcher::finished);
        QElapsedTimer clock;
        clock.start();
        searcher.start();
        // A probe of the silent stand-in that outlived its time-out would wait
        // through the kernel's connection retries, about two minutes.
        QVERIFY2(finished.wait(30000), "the search waited beyond its probe time-outs");
        qInfo("the search took %lld ms", qlonglong(clock.elapsed()));
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        // The stand-ins hear of their connections on this thread's event loop.
        QTRY_VERIFY(fiscal.accepted >= 1);
        // A negative check: no second end, no second connection, no dial of the decoy comes after.
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);

        QCOMPARE(devicesOf(found), (QList<QJsonObject>{ipDevice(QStringLiteral("127.0.1.10"), 555, "Ккт"),
                                                      ipDevice(QStringLiteral("127.0.1.11"), 9100, "Принтер"),
                                                      ipDevice(QStringLiteral("127.0.1.12"), 4001, "Эквайринг"),
                                                      ipDevice(QStringLiteral("127.0.1.13"), 6001, "Принтер")}));
        QCOMPARE(fiscal.accepted, 1);
        QCOMPARE(decoyDialled, 0);
        QCOMPARE(notGiven.accepted, 0);

        // A second search reports them again, and ends once again.
        found.clear();
        searcher.start();
        QVERIFY(finished.wait(10000));
        QCOMPARE(devicesOf(found).size(), 4);
        QCOMPARE(finished.size(), 2);
    }

    // The finished relay: with four workers the search ends on the fourth
    // worker's end, and on every one after it.
    void finishedOnTheLastWorkerAndAfter()
    {
        DeviceSearcher searcher;
        searcher.setWorkerCount(4);
        searcher.setAddresses({QHostAddress(QStringLiteral("127.0.1.16"))});
        searcher.setProbePorts({});
        QSignalSpy finished(&searcher, &DeviceSearcher::finished);
        searcher.start();
        QVERIFY(finished.wait(5000));
        QTest::qWait(50); // a negative check: no second end
        QCOMPARE(finished.size(), 1);

        // Four workers started while the searcher counts three: the third
        // and the fourth end it.
        finished.clear();
        searcher.start();
        searcher.setWorkerCount(3);
        QTRY_COMPARE(finished.size(), 2);
        QTest::qWait(50); // a negative check: no third end
        QCOMPARE(finished.size(), 2);
    }

    // Stopping ends every worker at once, even on silent addresses.
    void stopEndsTheSearch()
    {
        StandIn silent(QStringLiteral("127.0.1.14"), StandIn::Silent);
        DeviceSearcher searcher;
        searcher.setWorkerCount(2);
        searcher.setProbeTimeout(30000);
        searcher.setAddresses({QHostAddress(QStringLiteral("127.0.1.14")), QHostAddress(QStringLiteral("127.0.1.14"))});
        searcher.setProbePorts({8888});
        searcher.setDialPorts({{8888, silent.port()}});
        QSignalSpy finished(&searcher, &DeviceSearcher::finished);
        searcher.start();
        // A negative check: the silent probes do not end by themselves. The
        // workers start before the stop reaches them (both are queued, in order).
        QTest::qWait(100);
        QCOMPARE(finished.size(), 0);
        searcher.stop();
        QVERIFY(finished.wait(2000));
    }

    // Bluetooth devices are reported once per search, as Bluetooth records.
    void bluetoothOncePerSearch()
    {
        FakeBluetoothScanner bluetooth;
        DeviceSearcher searcher(&bluetooth);
        searcher.setAddresses({QHostAddress(QStringLiteral("127.0.1.16"))});
        searcher.setProbePorts({});
        QSignalSpy found(&searcher, &DeviceSearcher::deviceSearched);
        searcher.start();
        QCOMPARE(bluetooth.scans, 1);
        bluetooth.discover(QStringLiteral("Сканер"), QStringLiteral("00:11:22:33:44:55"));
        bluetooth.discover(QStringLiteral("Сканер"), QStringLiteral("00:11:22:33:44:55"));
        bluetooth.discover(QStringLiteral("Весы"), QStringLiteral("00:11:22:33:44:66"));
        QCOMPARE(found.size(), 2);
        const QJsonObject first = found.at(0).at(0).toJsonObject();
        QCOMPARE(first.value(QStringLiteral("connectionType")).toString(), QStringLiteral("bluetooth"));
        QCOMPARE(first.value(QStringLiteral("macAddress")).toString(), QStringLiteral("00:11:22:33:44:55"));
        QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("Сканер"));

        found.clear();
        searcher.start();
        bluetooth.discover(QStringLiteral("Сканер"), QStringLiteral("00:11:22:33:44:55"));
        QCOMPARE(found.size(), 1);
    }

    // Without the platform's permission the scan does not start and reports why.
    void bluetoothNeedsPermission()
    {
        const PermissionRequester::Platform previous = PermissionRequester::setPlatform(
            {[](const Permission &) { return PermissionStatus::Denied; },
             [](const Permission &, std::function<void(PermissionStatus)> answer) { answer(PermissionStatus::Denied); }});
        FakeBluetoothScanner bluetooth;
        QSignalSpy errors(&bluetooth, &KvBluetoothScanner::errorOccurred);
        QSignalSpy finished(&bluetooth, &KvBluetoothScanner::finished);
        bluetooth.start();
        PermissionRequester::setPlatform(previous);
        QCOMPARE(bluetooth.scans, 0);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(finished.size(), 1);
    }
};

KV_TEST_GUILESS_MAIN(TestDeviceSearcher)
#include "tst_devicesearcher.moc"
