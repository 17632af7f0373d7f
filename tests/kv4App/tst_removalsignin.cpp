// After "Удалить все данные" the terminal is back on the sign-in page, and on a
// keyboard-only terminal that page must take the domain at once: the road is
// walked as staff walk it, in the real window against the emulator, with the
// support panel open and the confirmation given by key or by touch, once or
// twice in a row.

#include "roadfixture.h"
#include "testcaseregistry.h"

#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

class TestRemovalSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareShellTests(settingsDir); }
    void init() { road = std::make_unique<RoadFixture>(); }
    void cleanup() { endRoadWithoutWarnings(road); }

    void theDomainFieldHasTheKeysAfterTheRemoval_data()
    {
        QTest::addColumn<bool>("byTouch");
        QTest::addColumn<int>("presses");
        QTest::newRow("Enter once") << false << 1;
        QTest::newRow("Enter twice") << false << 2;
        QTest::newRow("touch once") << true << 1;
        QTest::newRow("touch twice") << true << 2;
    }
    void theDomainFieldHasTheKeysAfterTheRemoval()
    {
        QFETCH(bool, byTouch);
        QFETCH(int, presses);
        QVERIFY(road->toOrders(QStringLiteral("2222")));
        QVERIFY(road->openSupportDialog());
        road->touch(road->item("main.support_dialog", "supportRemoveAll"));
        QObject *answer = road->child("main.support_dialog", "supportAnswerDialog");
        QTRY_VERIFY(answer->property("opened").toBool());
        auto *accept = answer->findChild<QQuickItem *>(QStringLiteral("acceptButton"));
        QTRY_VERIFY_WITH_TIMEOUT(accept->isEnabled(), 7000);
        for (int press = 0; press < presses; ++press) {
            if (byTouch)
                road->touch(accept);
            else
                road->key(Qt::Key_Enter);
        }

        QVERIFY(road->settledOn("main.auth_page"));
        QCOMPARE(road->depth(), 1);
        auto *field = road->object("main.auth_page")->findChild<QQuickItem *>(QStringLiteral("textInputField"));
        QVERIFY(field);
        // The moment the page is at rest the field holds the keys; nothing
        // has to be touched or waited for.
        QCOMPARE(road->window->activeFocusItem(), field);
        road->signIn(QStringLiteral("demo"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("demo"));
        QVERIFY(road->lockPageReady());
        QCOMPARE(road->shell.env().domain.get(), QStringLiteral("demo"));
    }

private:
    QTemporaryDir settingsDir;
    std::unique_ptr<RoadFixture> road;
};

KV_TEST_MAIN(TestRemovalSignIn)
#include "tst_removalsignin.moc"
