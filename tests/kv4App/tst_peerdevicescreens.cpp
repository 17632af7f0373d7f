// The peer terminals in the real main window, over the real peer facade and
// its device list fed by a stand-in transport: the connection popup under
// the header's icon and the "Mqtt" entry of the settings page follow the
// configured terminals, their heartbeats and their disconnections.

#include "fakelocaltransport.h"
#include "windowfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlExpression>
#include <QRegularExpression>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

class TestPeerDeviceScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareShellTests(settingsDir); }

    void init()
    {
        transports = std::make_unique<FakeLocalTransports>();
        fixture = std::make_unique<WindowFixture>();
        fixture->order(1, {QStringLiteral("ready")});
        QVERIFY(fixture->load(1, QSize(1280, 776)));
        AppEnv &env = fixture->shell.env();
        const QByteArray terminals = R"([{"terminal_user_id":7,"type":"kitchen","name":"Кухня"},)"
                                     R"({"terminal_user_id":8,"type":"terminal","name":"Касса"}])";
        env.pointTerminalConfig.set(PointTerminalConfig(QJsonDocument::fromJson(terminals).array()));
        fixture->shell.core->localSync()->run();
        QVERIFY(transports->last());
        QVERIFY(fixture->showOrders());
    }

    void cleanup()
    {
        fixture.reset();
        transports.reset();
    }

    // A tap on the connection icon opens the popup with every terminal; the
    // dots follow heartbeats and disconnections, an unconfigured terminal
    // comes and goes, and the peer link row follows the transport.
    void connectionPopupListsThePeers()
    {
        QObject *header = fixture->object("main.header");
        QObject *popup = header->property("popupConnect").value<QObject *>();
        fixture->touch(itemNamed(header, QStringLiteral("statusConnect")));
        QTRY_VERIFY(popup->property("opened").toBool());
        QQuickItem *content = popup->property("contentItem").value<QQuickItem *>();

        QTRY_VERIFY(itemNamed(content, QStringLiteral("peer_Кухня")));
        QVERIFY(itemNamed(content, QStringLiteral("peer_Касса")));
        QCOMPARE(dotColour(content, "Кухня"), theme("colorRed"));

        FakeLocalTransport *transport = transports->last();
        Q_EMIT transport->heartbitDevice(reportedDevice("Кухня", "kt-7", "kitchen", 7, true));
        QTRY_COMPARE(dotColour(content, "Кухня"), theme("colorGreen"));
        QCOMPARE(dotColour(content, "Касса"), theme("colorRed"));

        Q_EMIT transport->heartbitDevice(reportedDevice("Гость", "wt-9", "terminal", 9));
        QTRY_VERIFY(itemNamed(content, QStringLiteral("peer_Гость")));
        Q_EMIT transport->deviceDisconnected(QStringLiteral("wt-9"));
        QTRY_VERIFY(!itemNamed(content, QStringLiteral("peer_Гость")));
        Q_EMIT transport->deviceDisconnected(QStringLiteral("kt-7"));
        QTRY_COMPARE(dotColour(content, "Кухня"), theme("colorRed"));

        QQuickItem *peerRow = itemNamed(content, QStringLiteral("peerRow"));
        QVERIFY(peerRow->isVisible());
        QCOMPARE(itemNamed(peerRow, QStringLiteral("valueLabel"))->property("text").toString(), QStringLiteral("Offline"));
        transport->setConnected(true);
        QTRY_COMPARE(itemNamed(peerRow, QStringLiteral("valueLabel"))->property("text").toString(),
                     QStringLiteral("Online"));

        // A press outside the popup and the icon closes it.
        QTest::mouseClick(fixture->window, Qt::LeftButton, Qt::NoModifier, QPoint(640, 600));
        QTRY_VERIFY(!popup->property("opened").toBool());
    }

    // The "Mqtt" entry of the settings page lists the same terminals with
    // their kind, and the master badge follows the heartbeats.
    void settingsListTheTerminals()
    {
        fixture->key(Qt::Key_Asterisk);
        fixture->key(Qt::Key_Slash);
        fixture->key(Qt::Key_Slash);
        fixture->key(Qt::Key_Enter);
        QVERIFY(fixture->settledOn("main.settings_page"));
        QObject *page = fixture->object("main.settings_page");
        fixture->touch(itemNamed(page, QStringLiteral("setting_open_mqtt")));
        QQuickItem *loader = itemNamed(page, QStringLiteral("settings.panel"));
        QTRY_VERIFY(loader->property("item").value<QQuickItem *>());
        QQuickItem *panel = loader->property("item").value<QQuickItem *>();
        QCOMPARE(panel->objectName(), QStringLiteral("settings.devices"));
        QQuickItem *list = itemNamed(panel, QStringLiteral("devices.list"));
        QTRY_COMPARE(list->property("count").toInt(), 2);
        QTRY_VERIFY(itemNamed(panel, QStringLiteral("device_1")));
        QCOMPARE(text(itemNamed(panel, QStringLiteral("device_0")), "deviceName"), QStringLiteral("Кухня"));
        QCOMPARE(text(itemNamed(panel, QStringLiteral("device_0")), "kindBadge"), QStringLiteral("Кухня"));
        QCOMPARE(text(itemNamed(panel, QStringLiteral("device_1")), "kindBadge"), QStringLiteral("Терминал"));
        QQuickItem *master = itemNamed(itemNamed(panel, QStringLiteral("device_1")), QStringLiteral("masterBadge"));
        QVERIFY(!master->isVisible());
        // Neither terminal has reported yet: no age, least of all one below zero.
        QTest::qWait(1100);
        for (const char *device : {"device_0", "device_1"})
            QCOMPARE(text(itemNamed(panel, QLatin1String(device)), "ageLabel"), QStringLiteral("нет связи"));

        Q_EMIT transports->last()->heartbitDevice(reportedDevice("Касса", "pk-8", "terminal", 8, true));
        QTRY_VERIFY(master->isVisible());
        QCOMPARE(list->property("count").toInt(), 2);
        const QRegularExpression fresh(QStringLiteral("^ -[0-2] c$"));
        QTRY_VERIFY(fresh.match(text(itemNamed(panel, QStringLiteral("device_1")), "ageLabel")).hasMatch());
        QCOMPARE(text(itemNamed(panel, QStringLiteral("device_0")), "ageLabel"), QStringLiteral("нет связи"));
    }

private:
    QColor theme(const char *name) const
    {
        // Read where the header reads it, through its own imports.
        QObject *header = fixture->object("main.header");
        QQmlExpression colour(qmlContext(header), header, QStringLiteral("Theme.") + QLatin1String(name));
        return colour.evaluate().value<QColor>();
    }

    QColor dotColour(QQuickItem *content, const char *name) const
    {
        QQuickItem *entry = itemNamed(content, QStringLiteral("peer_") + QString::fromUtf8(name));
        return entry ? itemNamed(entry, QStringLiteral("peerDot"))->property("color").value<QColor>() : QColor();
    }

    static QString text(QQuickItem *row, const char *name)
    {
        return itemNamed(row, QLatin1String(name))->property("text").toString();
    }

    QTemporaryDir settingsDir;
    std::unique_ptr<FakeLocalTransports> transports;
    std::unique_ptr<WindowFixture> fixture;
};

QTEST_MAIN(TestPeerDeviceScreens)
#include "tst_peerdevicescreens.moc"
