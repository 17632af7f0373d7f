#include "fakelocaltransport.h"
#include "services/syncdb/localdevicemodel.h"
#include "shared/monotonicnow.h"
#include "testcaseregistry.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

LocalDevice device(const QString &name, const QString &uuid, const QString &type, int realId, int reportedId = -1)
{
    LocalDevice d;
    d.name = name;
    d.uuid = uuid;
    d.type = type;
    d.real_terminal_user_id = realId;
    d.terminal_user_id = reportedId;
    return d;
}

LocalDevice configured(const QString &name, const QString &type, int id)
{
    return device(name, QString(), type, id, id);
}

LocalDevice heard(const QString &name, const QString &uuid, const QString &type, int realId, bool master = false,
                  qint64 at = 1700000000)
{
    LocalDevice d = reportedDevice(name, uuid, type, realId, master);
    d.lastHeartbeat = at;
    return d;
}

// "name/uuid/online" of every row, in order.
QStringList rows(const LocalDeviceModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        result << index.data(LocalDeviceModel::NameRole).toString() + "/" + index.data(LocalDeviceModel::UuidRole).toString()
                      + "/" + (index.data(LocalDeviceModel::OnlineRole).toBool() ? "on" : "off");
    }
    return result;
}

} // namespace

class TestLocalDeviceModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The screens bind these names from the first user role plus one on;
    // the terminal user id role gives the reported id, not the real one.
    void rolesAndData()
    {
        LocalDeviceModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "name"},
                                                            {258, "uuid"},
                                                            {259, "type"},
                                                            {260, "isMaster"},
                                                            {261, "lastHeartbeat"},
                                                            {262, "terminalUserId"},
                                                            {263, "online"},
                                                            {264, "heardAt"}}));
        model.onHeartbeat(device("Касса", "pk-1", "terminal", 7, 3));
        const QModelIndex first = model.index(0);
        QCOMPARE(first.data(257).toString(), "Касса");
        QCOMPARE(first.data(258).toString(), "pk-1");
        QCOMPARE(first.data(259).toString(), "terminal");
        QCOMPARE(first.data(260).toBool(), false);
        QCOMPARE(first.data(262).toInt(), 3);
        QCOMPARE(first.data(263).toBool(), true);
        QVERIFY(!first.data(Qt::DisplayRole).isValid());
        QVERIFY(!first.data(265).isValid());
        QVERIFY(!model.data(model.index(0).sibling(1, 0), 257).isValid());
        QVERIFY(!model.data(QModelIndex(), 257).isValid());
    }

    // A report fills the configured row with the same real id (no new row);
    // without ids it matches by identity and type, else it appends.
    void heartbeatsFillOrAppendRows()
    {
        LocalDeviceModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setTerminals({configured("Кухня", "kitchen", 7), configured("Касса", "terminal", 8)});
        QCOMPARE(rows(model), QStringList({"Кухня//off", "Касса//off"}));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.onHeartbeat(heard("Кухня 2", "kt-7", "kitchen", 7, true, 1700000100));
        QCOMPARE(rows(model), QStringList({"Кухня 2/kt-7/on", "Касса//off"}));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(model.index(0).data(LocalDeviceModel::IsMasterRole).toBool(), true);
        QCOMPARE(model.index(0).data(LocalDeviceModel::LastHeartbeatRole).toLongLong(), 1700000100);

        model.onHeartbeat(device("Очередь", "q-1", "queue", -1));
        model.onHeartbeat(device("Очередь!", "q-1", "queue", -1));
        model.onHeartbeat(device("Очередь-к", "q-1", "kitchen", -1));
        model.onHeartbeat(device("Очередь 2", "q-2", "queue", -1));
        QCOMPARE(rows(model), QStringList({"Кухня 2/kt-7/on", "Касса//off", "Очередь!/q-1/on", "Очередь-к/q-1/on",
                                           "Очередь 2/q-2/on"}));
        QCOMPARE(model.onlineTerminalUserIds(), QSet<int>({7}));
    }

    // Every report is stamped with its arrival on the monotonic clock, as the
    // model takes it, whatever its wall-clock stamp; one that says when it
    // arrived keeps that; a new configuration keeps a live row's stamp, and
    // a configured terminal never heard from has none.
    void reportsAreStampedOnArrival()
    {
        LocalDeviceModel model;
        model.setTerminals({configured("Кухня", "kitchen", 7), configured("Касса", "terminal", 8)});
        QCOMPARE(model.index(0).data(LocalDeviceModel::HeardAtRole).toLongLong(), 0);
        const qint64 before = monotonicNowMs();
        model.onHeartbeat(heard("Кухня", "kt-7", "kitchen", 7, false, 4102444800)); // a wall clock far ahead
        const qint64 after = monotonicNowMs();
        const qint64 stamped = model.index(0).data(LocalDeviceModel::HeardAtRole).toLongLong();
        QVERIFY2(stamped >= before && stamped <= after, qPrintable(QString::number(stamped)));

        LocalDevice late = heard("Касса", "pk-8", "terminal", 8);
        late.heardAtMs = before - 40000;
        model.onHeartbeat(late);
        QCOMPARE(model.index(1).data(LocalDeviceModel::HeardAtRole).toLongLong(), before - 40000);

        model.setTerminals({configured("Кухня", "kitchen", 7), configured("Касса", "terminal", 8)});
        QCOMPARE(model.index(0).data(LocalDeviceModel::HeardAtRole).toLongLong(), stamped);
        QCOMPARE(model.index(1).data(LocalDeviceModel::HeardAtRole).toLongLong(), before - 40000);
    }

    // A configured terminal turns offline and keeps its row; an unconfigured
    // one leaves; an unknown identity changes nothing.
    void disconnects()
    {
        LocalDeviceModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setTerminals({configured("Кухня", "kitchen", 7)});
        model.onHeartbeat(heard("Кухня", "kt-7", "kitchen", 7, true, 1700000100));
        model.onHeartbeat(heard("Гость", "wt-9", "terminal", 9));
        QCOMPARE(model.onlineTerminalUserIds(), QSet<int>({7, 9}));

        model.onDeviceDisconnected("nobody");
        QCOMPARE(model.rowCount(), 2);
        model.onDeviceDisconnected("kt-7");
        model.onDeviceDisconnected("wt-9");
        QCOMPARE(rows(model), QStringList({"Кухня//off"}));
        const QModelIndex kitchen = model.index(0);
        QCOMPARE(kitchen.data(LocalDeviceModel::IsMasterRole).toBool(), false);
        QCOMPARE(kitchen.data(LocalDeviceModel::LastHeartbeatRole).toLongLong(), 1700000100);
        QCOMPARE(kitchen.data(LocalDeviceModel::TerminalUserIdRole).toInt(), 7);
        QVERIFY(model.onlineTerminalUserIds().isEmpty());
    }

    // A new configuration keeps the live state of connected terminals, lists
    // a terminal without a real id under its reported one, keeps connected
    // unconfigured terminals at the end and drops offline ones.
    void setTerminalsKeepsLiveState()
    {
        LocalDeviceModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setTerminals({configured("Кухня", "kitchen", 7), configured("Старая", "terminal", 5)});
        model.onHeartbeat(heard("kitchen-reported", "kt-7", "kitchen", 7, true, 1700000200));
        model.onHeartbeat(heard("Гость", "wt-9", "terminal", 9));
        model.onDeviceDisconnected("wt-9");
        model.onHeartbeat(heard("Гость 2", "wt-10", "terminal", 10));
        model.onHeartbeat(device("Безымянный", "x-1", "queue", -1));

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setTerminals({device("Сборка", QString(), "package", -1, 11), configured("Кухня новая", "kitchen", 7)});
        QCOMPARE(reset.size(), 1);
        QCOMPARE(rows(model), QStringList({"Сборка//off", "Кухня новая/kt-7/on", "Гость 2/wt-10/on", "Безымянный/x-1/on"}));
        QCOMPARE(model.index(0).data(LocalDeviceModel::TerminalUserIdRole).toInt(), 11);
        QCOMPARE(model.devices().at(0).real_terminal_user_id, 11);
        QCOMPARE(model.index(1).data(LocalDeviceModel::TypeRole).toString(), "kitchen");
        QCOMPARE(model.index(1).data(LocalDeviceModel::IsMasterRole).toBool(), true);
        QCOMPARE(model.index(1).data(LocalDeviceModel::LastHeartbeatRole).toLongLong(), 1700000200);
        QCOMPARE(model.onlineTerminalUserIds(), QSet<int>({7, 10}));

        // A heartbeat of the terminal now configured under 11 fills its row.
        model.onHeartbeat(heard("pk", "pk-11", "package", 11));
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.onlineTerminalUserIds(), QSet<int>({7, 10, 11}));
    }

    // Rows are keyed by terminal id: two terminals given one user id (a
    // misconfigured point), configured or not, are two rows whatever order
    // their reports come in, each keeps its own master flag, a new
    // configuration keeps both, and each leaves on its own; the configured
    // row stays (offline) once the last of them left.
    void twoTerminalsOnOneUserIdAreTwoRows_data()
    {
        QTest::addColumn<bool>("configuredId");
        QTest::newRow("configured") << true;
        QTest::newRow("not configured") << false;
    }
    void twoTerminalsOnOneUserIdAreTwoRows()
    {
        QFETCH(bool, configuredId);
        LocalDeviceModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QList<LocalDevice> terminals = configuredId ? QList<LocalDevice>{configured("Касса", "terminal", 3)}
                                                          : QList<LocalDevice>{configured("Кухня", "kitchen", 8)};
        model.setTerminals(terminals);
        const QString offline = configuredId ? "Касса//off" : "Кухня//off";
        const auto masters = [&model] {
            QStringList result;
            for (const LocalDevice &device : model.devices()) {
                if (device.is_master)
                    result << device.uuid;
            }
            return result;
        };
        // Heartbeats interleaved, as the pings of a point bring them.
        for (int beat = 0; beat < 3; ++beat) {
            model.onHeartbeat(heard("A", "pk-A", "package", 3, true, 1700000000 + beat));
            model.onHeartbeat(heard("B", "pk-B", "package", 3, false, 1700000000 + beat));
            const QStringList expected =
                configuredId ? QStringList{"A/pk-A/on", "B/pk-B/on"} : QStringList{offline, "A/pk-A/on", "B/pk-B/on"};
            QCOMPARE(rows(model), expected);
            QCOMPARE(masters(), QStringList{"pk-A"});
        }
        model.onHeartbeat(heard("B", "pk-B", "package", 3, false, 1700000100));
        model.onHeartbeat(heard("A", "pk-A", "package", 3, true, 1700000100));
        QCOMPARE(masters(), QStringList{"pk-A"});
        QCOMPARE(model.onlineTerminalUserIds(), QSet<int>({3}));

        model.setTerminals(terminals);
        QCOMPARE(model.rowCount(), configuredId ? 2 : 3);
        QCOMPARE(masters(), QStringList{"pk-A"});

        model.onDeviceDisconnected("pk-A");
        QCOMPARE(rows(model), (configuredId ? QStringList{"B/pk-B/on"} : QStringList{offline, "B/pk-B/on"}));
        QCOMPARE(model.onlineTerminalUserIds(), QSet<int>({3}));
        // A back again (a new link) is its own row once more.
        model.onHeartbeat(heard("A", "pk-A", "package", 3, true, 1700000200));
        QCOMPARE(model.rowCount(), configuredId ? 2 : 3);
        model.onDeviceDisconnected("pk-B");
        model.onDeviceDisconnected("pk-A");
        QCOMPARE(rows(model), (configuredId ? QStringList{"A//off"} : QStringList{offline}));
        QVERIFY(model.onlineTerminalUserIds().isEmpty());
        model.onHeartbeat(heard("B", "pk-B", "package", 3, false, 1700000300));
        QCOMPARE(rows(model), (configuredId ? QStringList{"B/pk-B/on"} : QStringList{offline, "B/pk-B/on"}));
    }

    // A terminal configured without any id claims no reported row, and a
    // reported terminal without ids still leaves when it disconnects, so
    // reconnections do not pile up offline rows.
    void terminalsWithoutIdsStayApart()
    {
        LocalDeviceModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.onHeartbeat(device("Очередь", "q-1", "queue", -1));
        model.setTerminals({configured("Без номера", "terminal", -1)});
        QCOMPARE(rows(model), QStringList({"Без номера//off", "Очередь/q-1/on"}));
        model.onDeviceDisconnected("q-1");
        model.onHeartbeat(device("Очередь", "q-2", "queue", -1));
        model.onDeviceDisconnected("q-2");
        QCOMPARE(rows(model), QStringList({"Без номера//off"}));
    }
};

KV_TEST_GUILESS_MAIN(TestLocalDeviceModel)
#include "tst_localdevicemodel.moc"
