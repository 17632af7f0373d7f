// The peer terminals in the real main window, over the real peer facade and
// its device list fed by a stand-in transport: the connection popup under
// the header's icon and the "Mqtt" entry of the settings page follow the
// configured terminals, their heartbeats and their disconnections, and show
// what keeps the peers unheard (fed by the real MQTT transport and the
// facade's own check of the secret) for as long as it lasts.

#include "fakelocaltransport.h"
#include "testcaseregistry.h"
#include "windowfixture.h"

#include "services/syncdb/mqtt/mqttmessageproof.h"
#include "services/syncdb/mqtt/mqttsyncdbservice.h"
#include "shared/monotonicnow.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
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
        QQuickItem *panel = openDevicesPanel();
        QVERIFY(panel);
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
        const QRegularExpression fresh(QStringLiteral("^[0-2] с$"));
        QTRY_VERIFY(fresh.match(text(itemNamed(panel, QStringLiteral("device_1")), "ageLabel")).hasMatch());
        QCOMPARE(text(itemNamed(panel, QStringLiteral("device_0")), "ageLabel"), QStringLiteral("нет связи"));
    }

    // An age counts from when the heartbeat arrived, on this terminal's
    // monotonic clock: the wall-clock stamp of the report, off by an hour
    // either way (the clock set since), changes neither the age nor its colour.
    void theAgeCountsFromTheArrival()
    {
        QQuickItem *panel = openDevicesPanel();
        QQuickItem *row = itemNamed(panel, QStringLiteral("device_1"));
        QVERIFY(row);
        struct Case
        {
            const char *what;
            qint64 wallOffset;
            qint64 arrivedMsAgo;
            const char *age;
            const char *colour;
        };
        const Case cases[] = {
            {"stamped an hour ahead, heard now", 3600, 0, "^[0-2] с$", "colorTextGreen"},
            {"stamped an hour behind, heard now", -3600, 0, "^[0-2] с$", "colorTextGreen"},
            {"stamped an hour ahead, silent 40 s", 3600, 40000, "^4[0-2] с$", "colorTextRed"},
            {"stamped now, silent 15 s", 0, 15000, "^1[5-7] с$", "colorTextOrange"},
        };
        for (const Case &c : cases) {
            LocalDevice report = reportedDevice("Касса", "pk-8", "terminal", 8, false);
            report.lastHeartbeat += c.wallOffset;
            if (c.arrivedMsAgo > 0)
                report.heardAtMs = monotonicNowMs() - c.arrivedMsAgo;
            Q_EMIT transports->last()->heartbitDevice(report);
            const QRegularExpression age(QString::fromUtf8(c.age));
            QTRY_VERIFY2(age.match(text(row, "ageLabel")).hasMatch(), qPrintable(QString::fromUtf8(c.what) + QStringLiteral(": ") + text(row, "ageLabel")));
            QCOMPARE(itemNamed(row, QStringLiteral("ageLabel"))->property("color").value<QColor>(), theme(c.colour));
        }
    }

    // The panel shows each terminal's true age from the moment it shows, on
    // every visit: not 0, nor the age of an earlier visit, until its first
    // tick a second later.
    void theAgeIsTrueFromTheFirstFrame()
    {
        for (const qint64 silentMs : {40000, 20000}) {
            LocalDevice report = reportedDevice("Касса", "pk-8", "terminal", 8, false);
            report.heardAtMs = monotonicNowMs() - silentMs;
            Q_EMIT transports->last()->heartbitDevice(report);
            QQuickItem *panel = openDevicesPanel();
            QVERIFY(panel);
            QQuickItem *row = nullptr;
            QVERIFY(QTest::qWaitFor([&] { return (row = itemNamed(panel, QStringLiteral("device_1"))) && row->isVisible(); }));
            const QRegularExpression age(QStringLiteral("^%1[0-2] с$").arg(silentMs / 10000));
            QVERIFY2(age.match(text(row, "ageLabel")).hasMatch(), qPrintable(text(row, "ageLabel")));
            fixture->shortBackspace();
            QVERIFY(fixture->settledOn("main.orders_page"));
        }
    }

    // A peer whose clock is 11 minutes ahead: the real MQTT transport
    // refuses its heartbeat, and both screens say so with what to do, until
    // a heartbeat within the time window comes (its clock set right).
    void aPeerClockApartShowsOnBothScreensUntilMended()
    {
        const QByteArray secret(40, 's');
        QSettings().setValue(QStringLiteral("local_sync/secret"), QString::fromLatin1(secret));
        LocalSyncDBService *sync = fixture->shell.core->localSync();
        sync->stop();
        setLocalSyncTransportFactory([](const QString &, AppEnv *env, LogicService *logic, QObject *parent) {
            return static_cast<ILocalSyncDbService *>(new MqttSyncDBService(env, logic, parent));
        });
        sync->run();
        auto *mqtt = qobject_cast<MqttSyncDBService *>(sync->transport());
        QVERIFY(mqtt);
        // The peer's heartbeat as the broker hands it on, sealed at the peer's clock.
        const auto heartbeat = [&](qint64 peerClock) {
            const QString topic = mqtt->baseTopic() + QStringLiteral("/heartbeat");
            MqttMessageProof peer(secret);
            mqtt->messageReceived(peer.seal(topic,
                                            {{"from", "pk-T8"}, {"uuid", "T8"}, {"name", "Касса"},
                                             {"type", "terminal"}, {"terminal_user_id", 8}},
                                            peerClock),
                                  topic);
        };
        heartbeat(QDateTime::currentMSecsSinceEpoch() + 11 * 60 * 1000);
        const QStringList expected{QStringLiteral("pk-T8"), QStringLiteral("Выставьте точное время")};
        QQuickItem *panel = openDevicesPanel();
        QVERIFY(panel);
        QTRY_VERIFY(shows(panelProblems(panel), expected));
        QVERIFY(shows(popupProblems(), expected));

        heartbeat(QDateTime::currentMSecsSinceEpoch());
        QTRY_VERIFY(panelProblems(panel).isEmpty());
        QVERIFY(popupProblems().isEmpty());
        QSettings().remove(QStringLiteral("local_sync/secret"));
    }

    // A 16-character secret here starts no peer sync: besides the dialog
    // shown once, both screens say so for as long as it lasts, and clear
    // once a secret of 40 characters is set and the peer sync starts.
    void aShortSecretShowsOnBothScreensUntilMended()
    {
        LocalSyncDBService *sync = fixture->shell.core->localSync();
        sync->stop();
        QSettings().setValue(QStringLiteral("local_sync/secret"), QString(16, QLatin1Char('x')));
        sync->run();
        const QString title = QStringLiteral("Синхронизация терминалов отключена");
        QTRY_COMPARE(fixture->statusDialogs(title).size(), 1);
        const QPointer<QObject> dialog = fixture->statusDialogs(title).first();
        QTRY_VERIFY(dialog->property("opened").toBool());
        fixture->key(Qt::Key_Enter);
        QTRY_VERIFY(!dialog || !dialog->property("visible").toBool());

        const QStringList expected{QStringLiteral("короче 32 символов"), QStringLiteral("перезапустите")};
        QQuickItem *panel = openDevicesPanel();
        QVERIFY(panel);
        QTRY_VERIFY(shows(panelProblems(panel), expected));
        QVERIFY(shows(popupProblems(), expected));

        const qsizetype made = transports->made.size();
        QSettings().setValue(QStringLiteral("local_sync/secret"), QString(40, QLatin1Char('x')));
        sync->run();
        QCOMPARE(transports->made.size(), made + 1);
        QTRY_VERIFY(panelProblems(panel).isEmpty());
        QVERIFY(popupProblems().isEmpty());
        QSettings().remove(QStringLiteral("local_sync/secret"));
    }

private:
    // The settings page's "Mqtt" entry, opened by the keys and a touch.
    QQuickItem *openDevicesPanel()
    {
        fixture->key(Qt::Key_Asterisk);
        fixture->key(Qt::Key_Slash);
        fixture->key(Qt::Key_Slash);
        fixture->key(Qt::Key_Enter);
        if (!fixture->settledOn("main.settings_page"))
            return nullptr;
        QObject *page = fixture->object("main.settings_page");
        fixture->touch(itemNamed(page, QStringLiteral("setting_open_mqtt")));
        QQuickItem *loader = itemNamed(page, QStringLiteral("settings.panel"));
        // The page opens on another entry's panel: wait for this one's.
        const auto panel = [loader] { return loader->property("item").value<QQuickItem *>(); };
        if (!QTest::qWaitFor([&] { return panel() && panel()->objectName() == QLatin1String("settings.devices"); }))
            return nullptr;
        return panel();
    }

    // The problem texts a block of them shows; none while it is hidden.
    static QStringList shownProblems(QQuickItem *block)
    {
        QStringList texts;
        if (!block || !block->isVisible())
            return texts;
        for (int i = 0; QQuickItem *label = itemNamed(block, QStringLiteral("peerProblem_%1").arg(i)); ++i) {
            if (label->isVisible() && label->height() > 0)
                texts << label->property("text").toString();
        }
        return texts;
    }

    static QStringList panelProblems(QQuickItem *panel)
    {
        return shownProblems(itemNamed(panel, QStringLiteral("devices.problems")));
    }

    // Opens the connection popup by a touch on the header's icon, reads what
    // it shows of the problems and closes it.
    QStringList popupProblems()
    {
        QObject *header = fixture->object("main.header");
        QObject *popup = header->property("popupConnect").value<QObject *>();
        fixture->touch(itemNamed(header, QStringLiteral("statusConnect")));
        if (!QTest::qWaitFor([&] { return popup->property("opened").toBool(); }))
            return {QStringLiteral("the popup did not open")};
        QQuickItem *content = popup->property("contentItem").value<QQuickItem *>();
        const QStringList texts = shownProblems(itemNamed(content, QStringLiteral("peerProblems")));
        fixture->key(Qt::Key_Escape, Qt::NoModifier);
        if (!QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }))
            return {QStringLiteral("the popup did not close")};
        return texts;
    }

    // Whether one problem shows, holding every one of `parts`.
    static bool shows(const QStringList &problems, const QStringList &parts)
    {
        return problems.size() == 1 &&
               std::all_of(parts.cbegin(), parts.cend(), [&](const QString &part) { return problems.first().contains(part); });
    }

    QColor theme(const char *name) const { return fixture->theme(name); }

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

KV_TEST_MAIN(TestPeerDeviceScreens)
#include "tst_peerdevicescreens.moc"
