// The service menu in the real window, driven by touches as service staff
// drive it: each time it opens it shows the values in force, the ones the
// back-office client and the log push use, whatever was applied, cancelled or
// left untouched before.

#include "testcaseregistry.h"
#include "windowfixture.h"

#include "buildsettings.h"
#include "servicemenucode.h"

#include <QDate>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

class TestServiceMenu : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> fixture;

    QObject *menu() const { return fixture->object("main.secret_menu"); }

    // The item `name` shown in the window (the log level rows lie in the
    // list's popup, outside the menu's content).
    QQuickItem *shown(const QString &name) const
    {
        return findItem(fixture->window->contentItem(),
                        [&](QQuickItem *item) { return item->objectName() == name && item->isVisible(); });
    }

    // Five taps on the product logo and today's code on the menu's numpad.
    bool openOptions()
    {
        QQuickItem *logo = itemNamed(fixture->object("main.auth_page"), QStringLiteral("productLogoTaps"));
        if (!fixture->drawn())
            return false;
        for (int tap = 0; tap < 5; ++tap)
            fixture->touch(logo);
        if (!QTest::qWaitFor([&] { return menu()->property("opened").toBool(); }))
            return false;
        auto *content = menu()->property("contentItem").value<QQuickItem *>();
        QQuickItem *numpad = itemNamed(content, QStringLiteral("secretMenu.numpad"));
        const QString code = ServiceMenuCode::codeFor(QDate::currentDate(), QByteArrayLiteral(KV_SERVICE_MENU_SECRET));
        for (const QChar digit : code)
            fixture->touch(itemNamed(numpad, QStringLiteral("numpadKey_") + digit));
        return QTest::qWaitFor([&] { return menu()->property("isCodeAccepted").toBool(); }) && fixture->drawn();
    }

    bool touchShown(const QString &name)
    {
        QQuickItem *target = shown(name);
        if (!target)
            return false;
        fixture->touch(target);
        return fixture->drawn();
    }

    // What the options page shows, and what is in force: the client's
    // scheme and certificate check, and the level the log push sends from.
    struct Values
    {
        bool https;
        bool ignoreSsl;
        int level;
        bool operator==(const Values &) const = default;
    };
    Values shownValues() const
    {
        return {shown(QStringLiteral("secretMenu.useHttps"))->property("checked").toBool(),
                shown(QStringLiteral("secretMenu.ignoreSslError"))->property("checked").toBool(),
                shown(QStringLiteral("secretMenu.logLevel"))->property("currentIndex").toInt()};
    }
    Values inForce()
    {
        AppCore &core = *fixture->shell.core;
        return {core.kvApi()->buildUrl(QStringLiteral("/ping")).scheme() == QLatin1String("https"),
                core.kvApi()->ignoresSslErrors(), fixture->shell.env().logConfig.get().push_lvl};
    }
    static QString text(const Values &v)
    {
        return QStringLiteral("https=%1 ignoreSsl=%2 level=%3").arg(int(v.https)).arg(int(v.ignoreSsl)).arg(v.level);
    }

private Q_SLOTS:
    void initTestCase() { prepareShellTests(settingsDir); }

    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        QVERIFY(fixture->load(0, QSize(1280, 776)));
    }

    void cleanup() { fixture.reset(); }

    // Rounds of touches, each ended by "Применить" or "Отмена"; after each
    // the menu is opened again and shows what the client now uses, which is
    // what the applied rounds set, from the values at start.
    void reopenedMenuShowsTheValuesInForce_data()
    {
        QTest::addColumn<QList<QStringList>>("rounds");
        QTest::addColumn<QList<bool>>("applied");
        const QString https = QStringLiteral("secretMenu.useHttps");
        const QString ssl = QStringLiteral("secretMenu.ignoreSslError");
        const QString list = QStringLiteral("secretMenu.logLevel");
        QTest::newRow("ssl checks off, then on again")
            << QList<QStringList>{{ssl}, {ssl}} << QList<bool>{true, true};
        QTest::newRow("https off, then on again") << QList<QStringList>{{https}, {https}} << QList<bool>{true, true};
        QTest::newRow("log level Debug, then Fatal")
            << QList<QStringList>{{list, QStringLiteral("secretMenu.logLevelRow0")},
                                  {list, QStringLiteral("secretMenu.logLevelRow4")}}
            << QList<bool>{true, true};
        QTest::newRow("all three, then touched and cancelled")
            << QList<QStringList>{{https, ssl, list, QStringLiteral("secretMenu.logLevelRow1")},
                                  {https, ssl, list, QStringLiteral("secretMenu.logLevelRow3")}}
            << QList<bool>{true, false};
        QTest::newRow("nothing touched") << QList<QStringList>{{}} << QList<bool>{true};
    }

    void reopenedMenuShowsTheValuesInForce()
    {
        QFETCH(QList<QStringList>, rounds);
        QFETCH(QList<bool>, applied);
        Values expected = inForce();
        QVERIFY(openOptions());
        QVERIFY2(shownValues() == expected, qPrintable(text(shownValues()) + " / " + text(expected)));
        for (int round = 0; round < rounds.size(); ++round) {
            Values touched = expected;
            for (const QString &name : rounds.at(round)) {
                QVERIFY2(touchShown(name), qPrintable(name));
                if (name.endsWith(QLatin1String("useHttps")))
                    touched.https = !touched.https;
                else if (name.endsWith(QLatin1String("ignoreSslError")))
                    touched.ignoreSsl = !touched.ignoreSsl;
                else if (name.contains(QLatin1String("logLevelRow")))
                    touched.level = name.right(1).toInt();
            }
            QVERIFY2(shownValues() == touched, qPrintable(text(shownValues()) + " / " + text(touched)));
            QVERIFY(touchShown(applied.at(round) ? QStringLiteral("secretMenu.apply")
                                                  : QStringLiteral("secretMenu.optionsCancel")));
            QTRY_VERIFY(!menu()->property("visible").toBool());
            if (applied.at(round))
                expected = touched;
            QVERIFY2(inForce() == expected, qPrintable(text(inForce()) + " / " + text(expected)));
            QVERIFY(openOptions());
            QVERIFY2(shownValues() == expected, qPrintable(text(shownValues()) + " / " + text(expected)));
        }
    }

private:
    QTemporaryDir settingsDir;
};

KV_TEST_MAIN(TestServiceMenu)
#include "tst_servicemenu.moc"
