// The whole road as a person walks it, in the real window, with real keys and
// touches, against the back-office emulator over real sockets: the domain
// "demo", the loading page, PIN "1111", the emulator's orders on the board, an
// order moved on to "packaged" and "given", and that change back at the office.

#include "roadfixture.h"
#include "testcaseregistry.h"

#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QtQml/QQmlExtensionPlugin>

#include <csignal>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

class TestRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareShellTests(settingsDir); }
    void init() { road = std::make_unique<RoadFixture>(); }
    // The road runs without a single warning of the QML engine.
    void cleanup() { endRoadWithoutWarnings(road); }

    void fromTheDomainToTheOfficesRecord_data()
    {
        QTest::addColumn<bool>("byTouch");
        QTest::newRow("keypad") << false;
        QTest::newRow("numpad") << true;
    }

    void fromTheDomainToTheOfficesRecord()
    {
        QFETCH(bool, byTouch);
        QVERIFY(road->load());
        QVERIFY(road->settledOn("main.auth_page"));
        road->signIn(QStringLiteral("demo"));

        // The first synchronisation fills the database while the loading page shows its stages.
        QVERIFY(road->lockPageReady());
        QVERIFY2(road->stages.contains(QStringLiteral("Обновление заказов")), qPrintable(road->stages.join(", ")));
        QCOMPARE(road->shell.env().domain.get(), QStringLiteral("demo"));

        if (byTouch)
            road->touchPin(QStringLiteral("1111"));
        else
            road->typePin(QStringLiteral("1111"));
        QVERIFY(road->settledOn("main.orders_page"));
        QCOMPARE(road->shell.env().user.get().id, 101);
        OrdersPage *orders = road->shell.core->ordersPage();
        QTRY_COMPARE(orders->allOrdersCount(), 2);

        // "1" selects the first card; Enter moves it on, and again.
        QQuickItem *view = road->object("main.orders_page")->findChild<QQuickItem *>(QStringLiteral("ordersView"));
        QTRY_COMPARE(view->property("count").toInt(), 2);
        const QString uuid = scalar(QStringLiteral("SELECT uuid FROM `order` WHERE number = ?"), {QStringLiteral("17")}).toString();
        QCOMPARE(storedStatus(uuid), QStringLiteral("created"));
        road->key(Qt::Key_1);
        road->key(Qt::Key_Enter);
        QTRY_COMPARE(storedStatus(uuid), QStringLiteral("packaged"));
        QTRY_COMPARE_WITH_TIMEOUT(road->officeStatus(QStringLiteral("17")), QStringLiteral("packaged"), 15000);
        QVERIFY(road->shell.moveSettled(uuid));
        road->key(Qt::Key_Enter); // the card stays selected
        QTRY_COMPARE(storedStatus(uuid), QStringLiteral("given"));
        QTRY_COMPARE_WITH_TIMEOUT(road->officeStatus(QStringLiteral("17")), QStringLiteral("given"), 15000);
    }

    // The demo tenant shows both steps and the support details: order 17 has
    // every item ready and is packed and given by touch, order 18 still has
    // an item cooking and cannot be packed yet, and the support dialog names
    // the point, the terminal, the partner and its e-mail.
    void theDemoTenantShowsTheWholeRoad()
    {
        QVERIFY(road->toOrders(QStringLiteral("1111")));
        OrdersPage *orders = road->shell.core->ordersPage();
        QTRY_COMPARE(orders->allOrdersCount(), 2);
        QTRY_COMPARE(orders->readyOrdersCount(), 1);
        QCOMPARE(orders->preparingOrdersCount(), 1);

        QObject *view = road->object("main.orders_page")->findChild<QObject *>(QStringLiteral("ordersView"));
        const auto cardOf = [view](const QString &number) -> QQuickItem * {
            const QString uuid = scalar(QStringLiteral("SELECT uuid FROM `order` WHERE number = ?"), {number}).toString();
            for (int row = 0; row < view->property("count").toInt(); ++row) {
                auto *card = qobject_cast<QQuickItem *>(cardAt(view, row));
                if (card && !uuid.isEmpty() && card->property("uuid").toString() == uuid)
                    return card;
            }
            return nullptr;
        };
        QTRY_VERIFY(cardOf(QStringLiteral("17")) && cardOf(QStringLiteral("18")));
        auto *cooking = cardOf(QStringLiteral("18"))->findChild<QQuickItem *>(QStringLiteral("packageButton"));
        QVERIFY(cooking->isVisible());
        QVERIFY(!cooking->isEnabled());

        auto *pack = cardOf(QStringLiteral("17"))->findChild<QQuickItem *>(QStringLiteral("packageButton"));
        QTRY_VERIFY(pack->isVisible() && pack->isEnabled());
        road->touch(cardOf(QStringLiteral("17")));
        road->touch(pack);
        QTRY_COMPARE_WITH_TIMEOUT(road->officeStatus(QStringLiteral("17")), QStringLiteral("packaged"), 15000);
        QQuickItem *give = nullptr;
        QTRY_VERIFY((give = cardOf(QStringLiteral("17"))->findChild<QQuickItem *>(QStringLiteral("giveButton")))
                    && give->isVisible() && give->isEnabled());
        QVERIFY(road->shell.moveSettled(cardOf(QStringLiteral("17"))->property("uuid").toString()));
        road->touch(give);
        QTRY_COMPARE_WITH_TIMEOUT(road->officeStatus(QStringLiteral("17")), QStringLiteral("given"), 15000);
        QCOMPARE(road->officeStatus(QStringLiteral("18")), QStringLiteral("created"));

        QVERIFY(road->openSupportDialog());
        const auto shown = [this](const char *name) {
            return road->child("main.support_dialog", name)->property("value").toString();
        };
        QCOMPARE(shown("supportPointName"), QStringLiteral("Демо-кафе на Садовой"));
        QCOMPARE(shown("supportTerminalName"), QStringLiteral("Упаковка у выдачи"));
        QCOMPARE(shown("supportPartner"), QStringLiteral("ООО «Демо-Интеграция»"));
        QCOMPARE(shown("supportEmail"), QStringLiteral("support@demo-partner.example"));
    }

    void wrongPinShakesAndClears()
    {
        QVERIFY(road->load());
        road->signIn(QStringLiteral("demo"));
        QVERIFY(road->lockPageReady());
        road->typePin(QStringLiteral("9090"));
        QQuickItem *error = road->item("main.block_page", "codeErrorText");
        QTRY_COMPARE(error->property("text").toString(), QStringLiteral("Неверный код"));
        QQuickItem *input = road->item("main.block_page", "codeInput");
        QVERIFY(road->child("main.block_page", "codeShake")->property("running").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(error->property("text").toString(), QString(), 10000);
        QCOMPARE(input->property("password").toString(), QString());
        QCOMPARE(road->top(), road->object("main.block_page"));
    }

    void lockKeyReturnsToTheLockPage()
    {
        QVERIFY(road->toOrders(QStringLiteral("1111")));
        road->key(Qt::Key_0);
        QVERIFY(road->lockPageReady());
        road->typePin(QStringLiteral("2222"));
        QVERIFY(road->settledOn("main.orders_page"));
        QCOMPARE(road->shell.env().user.get().id, 102);
    }

    // All local data are removed through the support dialog, reached by keys
    // and touches: the administrator's PIN, whose rights name the removal,
    // returns the terminal to the sign-in page with an empty database; the
    // packer's, whose rights do not, is refused after the countdown and
    // everything stays.
    void supportRemovalNeedsTheRight_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("wipes");
        QTest::newRow("administrator") << "2222" << true;
        QTest::newRow("packer") << "1111" << false;
    }
    void supportRemovalNeedsTheRight()
    {
        QFETCH(QString, pin);
        QFETCH(bool, wipes);
        QVERIFY(road->toOrders(pin));
        QTRY_VERIFY(scalar(QStringLiteral("SELECT COUNT(*) FROM `order`"), {}).toInt() > 0);

        QObject *support = road->openSupportDialog();
        QVERIFY(support);
        road->touch(road->item("main.support_dialog", "supportRemoveAll"));
        QObject *answer = road->child("main.support_dialog", "supportAnswerDialog");
        QTRY_VERIFY(answer->property("opened").toBool());
        auto *accept = answer->findChild<QQuickItem *>(QStringLiteral("acceptButton"));
        // Enter does nothing until the countdown ends; then it accepts, as the
        // touch on the button does.
        road->key(Qt::Key_Enter);
        QVERIFY(answer->property("opened").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(accept->isEnabled(), 7000);
        if (wipes)
            road->key(Qt::Key_Enter);
        else
            road->touch(accept);

        if (!wipes) {
            const QString refused = QStringLiteral("Нет доступа");
            QTRY_COMPARE(shownStatusDialogs(road->window, refused).size(), 1);
            QCOMPARE(road->top(), road->object("main.orders_page"));
            QVERIFY(support->property("visible").toBool());
            // The refusal holds the keys: Backspace does not close the support
            // panel under it; keypad Enter closes the refusal, and the panel
            // has the keys again.
            const QPointer<QObject> refusal = shownStatusDialogs(road->window, refused).first();
            QTRY_VERIFY(refusal->property("opened").toBool());
            road->key(Qt::Key_Backspace, Qt::NoModifier);
            QVERIFY(support->property("visible").toBool());
            road->key(Qt::Key_Enter);
            QTRY_VERIFY(!refusal || !refusal->property("visible").toBool());
            road->key(Qt::Key_Backspace, Qt::NoModifier);
            QTRY_VERIFY(!support->property("visible").toBool());
            QVERIFY(scalar(QStringLiteral("SELECT COUNT(*) FROM `order`"), {}).toInt() > 0);
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM user_general"), {}).toInt(), 2);
            QCOMPARE(road->shell.env().domain.get(), QStringLiteral("demo"));
            return;
        }
        QVERIFY(road->settledOn("main.auth_page"));
        QCOMPARE(road->depth(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `order`"), {}).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM user_general"), {}).toInt(), 0);
        QCOMPARE(road->shell.env().domain.get(), QString());
    }

    // Signed in once against the emulator program, the terminal starts again
    // on the same data folder after the program has gone (killed by its pid):
    // it signs in offline from its stored domain and staff, and PIN "1111"
    // opens the order pages with the orders it already holds.
    void offlineStartFromTheStoredData()
    {
        road.reset();
        const QString apiHost = QStringLiteral("backoffice.test");
        QProcess office;
        office.start(QStringLiteral(KV_BINARY_DIR "/tools/backoffice-emulator/korvantis-backoffice-emulator"),
                     {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--api-host"), apiHost});
        QVERIFY2(office.waitForStarted(), qPrintable(office.errorString()));
        QTRY_VERIFY(office.canReadLine());
        const QByteArray line = office.readLine().trimmed();
        QVERIFY2(line.startsWith("port "), line.constData());
        const quint16 port = quint16(line.mid(5).toUInt());
        QTemporaryDir data;
        const QString dbPath = data.filePath(QStringLiteral("point.db"));

        {
            RoadFixture first({dbPath, true}, port, apiHost);
            QVERIFY(first.toOrders(QStringLiteral("1111")));
            QVERIFY(first.shell.env().isOnline.get());
            QTRY_VERIFY(scalar(QStringLiteral("SELECT COUNT(*) FROM `order`"), {}).toInt() > 0);
        }
        QVERIFY(::kill(pid_t(office.processId()), SIGKILL) == 0);
        QVERIFY(office.waitForFinished());

        RoadFixture again({dbPath, false}, port, apiHost);
        QVERIFY(again.load());
        // The sign-in page signs in by itself with the stored domain.
        QVERIFY(again.lockPageReady());
        QCOMPARE(again.shell.env().domain.get(), QStringLiteral("demo"));
        QVERIFY(!again.shell.env().isOnline.get());
        // The operator is told that the terminal works offline, and closes the notice.
        const QString offline = QStringLiteral("Не удалось подключиться к серверу");
        QTRY_COMPARE(shownStatusDialogs(again.window, offline).size(), 1);
        const QPointer<QObject> notice = shownStatusDialogs(again.window, offline).first();
        again.touch(notice->findChild<QQuickItem *>(QStringLiteral("acceptButton")));
        QTRY_VERIFY(!notice || !notice->property("visible").toBool());
        again.typePin(QStringLiteral("1111"));
        QVERIFY(again.settledOn("main.orders_page"));
        QCOMPARE(again.shell.env().user.get().id, 101);
        QTRY_VERIFY(again.shell.core->ordersPage()->allOrdersCount() > 0);
        QVERIFY2(again.qmlWarnings.isEmpty(), qPrintable(again.qmlWarnings.join(QLatin1Char('\n'))));
    }

    // The general shift closed at the back office while the board shows its
    // orders: the notice comes over the board, the first time in the run as
    // well, and neither keys nor a touch move an order: the office receives
    // no status. 0 still locks.
    void aShiftClosedAtTheOfficeStopsTheBoard()
    {
        QVERIFY(road->toOrders(QStringLiteral("1111")));
        QQuickItem *view = road->object("main.orders_page")->findChild<QQuickItem *>(QStringLiteral("ordersView"));
        QTRY_COMPARE(view->property("count").toInt(), 2);
        QVERIFY(road->shell.env().generalShift.get().isOpen());
        auto *card = qobject_cast<QQuickItem *>(cardAt(view, 0));
        QVERIFY(card);
        auto *button = card->findChild<QQuickItem *>(QStringLiteral("packageButton"));
        road->key(Qt::Key_1);

        EmulatorTenant &tenant = road->office->emulator().tenant();
        QJsonObject shift = tenant.rows(QStringLiteral("shift")).first();
        const qint64 now = QDateTime::currentSecsSinceEpoch() + 1;
        shift.insert(QStringLiteral("closed_at"), now);
        shift.insert(QStringLiteral("updated_at"), now);
        QVERIFY(tenant.upsertRow(QStringLiteral("shift"), shift, now));
        QTRY_VERIFY_WITH_TIMEOUT(!road->shell.env().generalShift.get().isOpen(), 15000);
        QTRY_COMPARE(shiftNotices().size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return shiftNotices().first()->property("opened").toBool(); }));

        // Enter and Escape lead on to the lock page; the other keys stay with the notice.
        for (const Qt::Key key : {Qt::Key_1, Qt::Key_Plus, Qt::Key_2, Qt::Key_Slash, Qt::Key_Minus})
            road->key(key);
        road->touch(button);
        // Two whole synchronisations after the keys: whatever they had moved
        // would have reached the office.
        QSignalSpy synced(road->shell.core->backSync(), &BackSyncDBService::syncFinished);
        QTRY_VERIFY_WITH_TIMEOUT(synced.size() >= 2, 15000);
        for (const char *number : {"17", "18"})
            QCOMPARE(road->officeStatus(QLatin1String(number)), QStringLiteral("created"));

        road->key(Qt::Key_0);
        QVERIFY(road->lockPageReady());
        QTRY_VERIFY(shiftNotices().isEmpty());
    }

    // Started with the back office frozen (SIGSTOP), the terminal reports
    // "Не удалось подключиться к серверу" over the lock page; the message
    // holds the keys (a PIN typed under it signs nobody in) until keypad
    // Enter closes it, and the PIN then goes to the lock page.
    void connectionErrorAtStartHoldsTheKeys()
    {
        road.reset();
        const QString apiHost = QStringLiteral("backoffice.test");
        QProcess office;
        office.start(QStringLiteral(KV_BINARY_DIR "/tools/backoffice-emulator/korvantis-backoffice-emulator"),
                     {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--api-host"), apiHost});
        QVERIFY2(office.waitForStarted(), qPrintable(office.errorString()));
        QTRY_VERIFY(office.canReadLine());
        const QByteArray line = office.readLine().trimmed();
        QVERIFY2(line.startsWith("port "), line.constData());
        const quint16 port = quint16(line.mid(5).toUInt());
        const pid_t pid = pid_t(office.processId());
        const auto stopOffice = qScopeGuard([&] {
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGKILL);
            office.waitForFinished();
        });
        QTemporaryDir data;
        const QString dbPath = data.filePath(QStringLiteral("point.db"));
        {
            RoadFixture first({dbPath, true}, port, apiHost);
            QVERIFY(first.toOrders(QStringLiteral("1111")));
        }
        QVERIFY(::kill(pid, SIGSTOP) == 0);

        RoadFixture again({dbPath, false}, port, apiHost);
        QVERIFY(again.load(QSize(1024, 768)));
        const QString error = QStringLiteral("Не удалось подключиться к серверу");
        QTRY_VERIFY_WITH_TIMEOUT(shownStatusDialogs(again.window, error).size() == 1, 60000);
        QVERIFY(again.lockPageReady());
        const QPointer<QObject> message = shownStatusDialogs(again.window, error).first();
        QTRY_VERIFY(message->property("opened").toBool());
        const int before = again.shell.env().user.get().id;
        again.typePin(QStringLiteral("1111"));
        QVERIFY(again.child("main.block_page", "codeWidget")->property("code").toString().isEmpty());
        QCOMPARE(again.top(), again.object("main.block_page"));
        QCOMPARE(again.shell.env().user.get().id, before);

        again.key(Qt::Key_Enter);
        QTRY_VERIFY(!message || !message->property("visible").toBool());
        again.typePin(QStringLiteral("1111"));
        QVERIFY(again.settledOn("main.orders_page"));
        QCOMPARE(again.shell.env().user.get().id, 101);
    }

private:
    QList<QObject *> shiftNotices() const
    {
        QList<QObject *> found;
        for (QObject *object : road->window->findChildren<QObject *>())
            if (QByteArray(object->metaObject()->className()).startsWith("GeneralShiftClosedDialog")
                && object->property("visible").toBool())
                found << object;
        return found;
    }

    QTemporaryDir settingsDir;
    std::unique_ptr<RoadFixture> road;
};

KV_TEST_MAIN(TestRoad)

#include "tst_road.moc"
