// The settings page and the service menu in the real main window, driven by
// touches and keys: the theme and language lists apply at once and survive a
// visit, the page answers only Backspace and 0, and the service menu opens
// from the logo, takes today's code from its keypad and applies the touched
// options to the running environment through the core's local route.

#include "buildsettings.h"
#include "logcapture.h"
#include "servicemenucode.h"
#include "registeredflow.h"
#include "testcaseregistry.h"
#include "windowfixture.h"

#include <QSettings>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

class TestSettingsScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareShellTests(settingsDir); }

    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        fixture->order(1, {QStringLiteral("ready")});
        QVERIFY(fixture->load(1, QSize(1280, 776)));
    }

    void cleanup()
    {
        fixture->shell.core->settingsPage()->setTheme(QStringLiteral("dark"));
        fixture->shell.core->settingsPage()->setLang(QStringLiteral("ru_RU"));
        fixture.reset();
    }

    void themeAndLanguageApplyAtOnceAndStayOnTheNextVisit()
    {
        QVERIFY(openSettings());
        QObject *page = fixture->object("main.settings_page");
        // The page opens on its first entry, chosen and shown; a touch on it keeps its panel.
        QVERIFY(panel() && panel()->objectName() == QStringLiteral("settings.theme"));
        QVERIFY(itemNamed(page, QStringLiteral("setting_open_theme"))->property("isSelected").toBool());
        QQuickItem *themes = panel();
        fixture->touch(itemNamed(page, QStringLiteral("setting_open_theme")));
        QCOMPARE(panel(), themes);
        fixture->touch(itemNamed(themes, QStringLiteral("selectRow_light")));
        SettingsPage *settings = fixture->shell.core->settingsPage();
        QCOMPARE(settings->currentTheme(), QStringLiteral("light"));
        QCOMPARE(QSettings().value(QStringLiteral("theme")).toString(), QStringLiteral("light"));
        QTRY_VERIFY(itemNamed(themes, QStringLiteral("selectRow_light"))->property("checked").toBool());
        // The touch leaves the keys with the window.
        QTRY_VERIFY(fixture->object("main.hot_keys")->property("activeFocus").toBool());

        fixture->touch(itemNamed(page, QStringLiteral("setting_open_language")));
        QTRY_VERIFY(panel() && panel()->objectName() == QStringLiteral("settings.language"));
        QSignalSpy retranslated(fixture->shell.core.get(), &QmlAppCore::retranslateUI);
        fixture->touch(itemNamed(panel(), QStringLiteral("selectRow_en_US")));
        QCOMPARE(settings->currentLang().value(QStringLiteral("action")).toString(), QStringLiteral("en_US"));
        QCOMPARE(QSettings().value(QStringLiteral("lang")).toString(), QStringLiteral("en_US"));
        QCOMPARE(retranslated.size(), 1);
        QQuickItem *languages = panel();

        // Back with the header's arrow and in again: the same entry and panel.
        QMetaObject::invokeMethod(fixture->object("main.header"), "backClicked");
        QVERIFY(fixture->settledOn("main.orders_page"));
        QVERIFY(openSettings());
        QCOMPARE(panel(), languages);
        QVERIFY(itemNamed(page, QStringLiteral("setting_open_language"))->property("isSelected").toBool());
    }

    // On the settings page only Backspace and 0 do anything.
    void keysOnTheSettingsPage()
    {
        QVERIFY(openSettings());
        QObject *page = fixture->object("main.settings_page");
        fixture->touch(itemNamed(page, QStringLiteral("setting_open_theme")));
        QTRY_VERIFY(panel() != nullptr);
        const QString theme = fixture->shell.core->settingsPage()->currentTheme();
        for (const Qt::Key key : {Qt::Key_1, Qt::Key_5, Qt::Key_9, Qt::Key_Plus, Qt::Key_Minus, Qt::Key_Enter,
                                  Qt::Key_Slash})
            fixture->key(key);
        QCoreApplication::processEvents();
        QCOMPARE(fixture->top(), fixture->object("main.settings_page"));
        QCOMPARE(fixture->depth(), 5);
        QCOMPARE(fixture->shell.core->settingsPage()->currentTheme(), theme);

        fixture->shortBackspace();
        QVERIFY(fixture->settledOn("main.orders_page"));
        QVERIFY(openSettings());
        fixture->key(Qt::Key_0);
        QVERIFY(fixture->settledOn("main.block_page"));
    }

    void serviceMenuAppliesTheTouchedOptions()
    {
        AppEnv &env = fixture->shell.env();
        LogConfig log = env.logConfig.get();
        log.push_lvl = 2;
        env.logConfig.set(log);
        const bool https = env.useHttps.get();
        const bool ssl = env.ignoreSslError.get();

        QObject *menu = openMenuFromTheSignInLogo();
        QVERIFY(menu);
        QCOMPARE(part(menu, "secretMenu.logLevel")->property("currentIndex").toInt(), 2);
        fixture->touch(part(menu, "secretMenu.useHttps"));
        fixture->touch(part(menu, "secretMenu.ignoreSslError"));
        fixture->touch(part(menu, "secretMenu.apply"));
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(env.useHttps.get(), !https);
        QCOMPARE(env.ignoreSslError.get(), !ssl);
        QCOMPARE(env.logConfig.get().push_lvl, 2);
        // The keys are the sign-in page's again: its domain field's.
        QTRY_VERIFY(fixture->object("main.auth_page")->findChild<QQuickItem *>(QStringLiteral("textInputField"))->hasActiveFocus());

        // The next opening asks for the code again; nothing touched changes nothing.
        QMetaObject::invokeMethod(menu, "open");
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(!menu->property("isCodeAccepted").toBool());
        QVERIFY(typeTodaysCode(menu));
        fixture->touch(part(menu, "secretMenu.apply"));
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(env.useHttps.get(), !https);
        QCOMPARE(env.ignoreSslError.get(), !ssl);
    }

    // While the menu is open the keys are its own: Escape closes it, and
    // nothing reaches the page below.
    void serviceMenuFromTheHeaderKeepsTheKeys()
    {
        QVERIFY(fixture->showOrders());
        QObject *page = fixture->object("main.orders_page");
        auto *counter = fixture->object("main.header")->findChild<QQuickItem *>(QStringLiteral("logoClickCounter"));
        QVERIFY(counter);
        for (int tap = 0; tap < 5; ++tap)
            fixture->touch(counter);
        QObject *menu = fixture->object("main.secret_menu");
        QTRY_VERIFY(menu->property("opened").toBool());
        fixture->key(Qt::Key_1);
        fixture->key(Qt::Key_Enter);
        fixture->key(Qt::Key_0);
        QCoreApplication::processEvents();
        QCOMPARE(page->property("selectedIndex").toInt(), -1);
        QCOMPARE(fixture->top(), page);

        QTest::keyClick(fixture->window, Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
        QTRY_VERIFY(fixture->object("main.hot_keys")->property("activeFocus").toBool());
        fixture->key(Qt::Key_1);
        QCOMPARE(page->property("selectedIndex").toInt(), 0);
    }

    // The day's code goes nowhere: not into the log, not kept by the menu.
    void codeIsNeitherLoggedNorKept()
    {
        LogCapture capture;
        QObject *menu = openMenuFromTheSignInLogo();
        QVERIFY(menu);
        const QString code = todaysCode();
        for (const LogCapture::Record &record : capture.records())
            QVERIFY2(!record.message.contains(code), qPrintable(record.message));
        QCOMPARE(part(menu, "secretMenu.code")->property("password").toString(), code);
        QTest::keyClick(fixture->window, Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(part(menu, "secretMenu.code")->property("password").toString(), QString());
    }

    void databaseRemovalReturnsToTheSignIn()
    {
        const RegisteredFlow removal(QStringLiteral("remove_db"));
        QObject *menu = openMenuFromTheSignInLogo();
        QVERIFY(menu);
        QQuickItem *remove = part(menu, "secretMenu.removeDb");
        QVERIFY(remove->isVisible());
        fixture->touch(remove);
        // The support panel's question, its countdown first; a double press
        // on its accept removes once.
        QObject *question = menu->findChild<QObject *>(QStringLiteral("secretMenu.removeQuestion"));
        QVERIFY(question);
        QTRY_VERIFY(question->property("opened").toBool());
        auto *accept = question->findChild<QQuickItem *>(QStringLiteral("acceptButton"));
        QTRY_VERIFY_WITH_TIMEOUT(accept->isEnabled(), 7000);
        QVERIFY(removal.calls().isEmpty());
        QTest::keyClick(fixture->window, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(fixture->window, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(removal.calls().size(), 1);
        QVERIFY(fixture->settledOn("main.auth_page"));

        // After a sign-in the menu no longer offers it.
        QVERIFY(fixture->showOrders());
        auto *counter = fixture->object("main.header")->findChild<QQuickItem *>(QStringLiteral("logoClickCounter"));
        for (int tap = 0; tap < 5; ++tap)
            fixture->touch(counter);
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(typeTodaysCode(menu));
        QVERIFY(!part(menu, "secretMenu.removeDb")->isVisible());
    }

    // The log-level list of the service menu names its levels on its rows,
    // marks none of them as the current one, and takes a touched row.
    void logLevelListShowsItsNames()
    {
        QObject *menu = openMenuFromTheSignInLogo();
        QVERIFY(menu);
        QQuickItem *combo = part(menu, "secretMenu.logLevel");
        fixture->touch(combo);
        auto *popup = combo->property("popup").value<QObject *>();
        QTRY_VERIFY(popup->property("opened").toBool());
        auto *list = popup->property("contentItem").value<QQuickItem *>();
        QTRY_COMPARE(list->property("count").toInt(), 5);
        QVERIFY(fixture->drawn());
        QStringList texts;
        for (int row = 0; row < 5; ++row) {
            auto *line = qobject_cast<QQuickItem *>(cardAt(list, row));
            QVERIFY(line);
            texts << itemNamed(line, QStringLiteral("delegateText"))->property("text").toString();
            QVERIFY(!line->property("isCurrentIndex").toBool());
        }
        QCOMPARE(texts, (QStringList{QStringLiteral("Debug"), QStringLiteral("Info"), QStringLiteral("Warning"),
                                     QStringLiteral("Critical"), QStringLiteral("Fatal")}));
        fixture->touch(qobject_cast<QQuickItem *>(cardAt(list, 3)));
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(combo->property("displayText").toString(), QStringLiteral("Critical"));
        QCOMPARE(menu->property("changedValue").toMap().value(QStringLiteral("lvlPushLog")).toInt(), 3);
    }

private:
    bool openSettings()
    {
        if (fixture->top() != fixture->object("main.orders_page") && !fixture->showOrders())
            return false;
        fixture->key(Qt::Key_Asterisk);
        fixture->key(Qt::Key_Slash);
        fixture->key(Qt::Key_Slash);
        fixture->key(Qt::Key_Enter);
        return fixture->settledOn("main.settings_page");
    }

    QQuickItem *panel() const
    {
        QQuickItem *loader = itemNamed(fixture->object("main.settings_page"), QStringLiteral("settings.panel"));
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }

    QQuickItem *part(QObject *menu, const char *name) const
    {
        return itemNamed(menu->property("contentItem").value<QQuickItem *>(), QLatin1String(name));
    }

    static QString todaysCode()
    {
        return ServiceMenuCode::codeFor(QDate::currentDate(), QByteArrayLiteral(KV_SERVICE_MENU_SECRET));
    }

    bool typeTodaysCode(QObject *menu)
    {
        QQuickItem *numpad = part(menu, "secretMenu.numpad");
        if (!numpad)
            return false;
        for (const QChar digit : todaysCode())
            fixture->touch(itemNamed(numpad, QStringLiteral("numpadKey_") + digit));
        if (!QTest::qWaitFor([&] { return menu->property("isCodeAccepted").toBool(); }))
            return false;
        // The options page is laid out by the next frame; touches go where it shows them.
        return fixture->drawn();
    }

    // Five taps on the sign-in page's logo, then today's code on the keypad.
    QObject *openMenuFromTheSignInLogo()
    {
        QQuickItem *counter = findItem(qobject_cast<QQuickItem *>(fixture->object("main.auth_page")), [](QQuickItem *item) {
            return QByteArray(item->metaObject()->className()).startsWith("KVClickCounter");
        });
        if (!counter)
            return nullptr;
        for (int tap = 0; tap < 5; ++tap)
            fixture->touch(counter);
        QObject *menu = fixture->object("main.secret_menu");
        if (!QTest::qWaitFor([&] { return menu->property("opened").toBool(); }) || !typeTodaysCode(menu))
            return nullptr;
        return menu;
    }

    QTemporaryDir settingsDir;
    std::unique_ptr<WindowFixture> fixture;
};

KV_TEST_MAIN(TestSettingsScreens)
#include "tst_settingsscreens.moc"
