// One sign-in per press, in the real window against the back-office
// emulator over real sockets: a second Enter or tap while the sign-in is
// under way starts nothing, with or without the on-screen keyboard, however
// soon it follows. The emulator holds its answer to the registration until
// both presses are in, so every second press lands while the first sign-in
// waits.

#include "roadfixture.h"
#include "testcaseregistry.h"

#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

class TestSignInPress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareShellTests(settingsDir); }
    void init() { road = std::make_unique<RoadFixture>(); }
    void cleanup() { endRoadWithoutWarnings(road); }

    void twoPressesSignInOnce_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("gapMs");
        for (const char *press : {"Enter", "Enter with the on-screen keyboard", "tap on the button"}) {
            for (const int gap : {20, 80, 200})
                QTest::addRow("%s, %d ms apart", press, gap) << QString::fromLatin1(press) << gap;
        }
    }

    void twoPressesSignInOnce()
    {
        QFETCH(QString, press);
        QFETCH(int, gapMs);
        road->office->emulator().addFault(QStringLiteral("/v1/registration"), BackOfficeEmulator::Fault::held());
        QVERIFY(road->load());
        QVERIFY(road->settledOn("main.auth_page"));
        const bool keyboard = press.contains(QLatin1String("keyboard"));
        if (keyboard) {
            QObject *settings = uiSettingsOf(road->engine);
            QVERIFY(settings);
            settings->setProperty("useVirtualKeyboard", true);
            road->child("main.auth_page", "domainInput")->setProperty("text", QStringLiteral("demo"));
        } else {
            for (const char letter : {'d', 'e', 'm', 'o'})
                QTest::keyClick(road->window, letter);
        }
        QQuickItem *button = road->item("main.auth_page", "signInButton");
        const auto pressOnce = [&] {
            if (press.startsWith(QLatin1String("tap")))
                road->touch(button);
            else
                road->key(Qt::Key_Return, Qt::NoModifier);
        };
        pressOnce();
        QTest::qWait(gapMs);
        pressOnce();
        BackOfficeEmulator &office = road->office->emulator();
        QTRY_VERIFY(!office.requests(QStringLiteral("/v1/registration")).isEmpty());
        QCOMPARE(office.answerHeld(), 1);

        QVERIFY(road->lockPageReady());
        QCOMPARE(office.requests(QStringLiteral("/v1/registration")).size(), 1);
        QCOMPARE(office.requests(QStringLiteral("/v1/oauth/token")).size(), 1);
    }

private:
    QTemporaryDir settingsDir;
    std::unique_ptr<RoadFixture> road;
};

KV_TEST_MAIN(TestSignInPress)
#include "tst_signinpress.moc"
