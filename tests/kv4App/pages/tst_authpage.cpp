// The authorisation page object: the stage texts of the synchronisation, the
// support details read from the environment, and when they are announced.

#include "appcore/appenv.h"
#include "futurewait.h"
#include "entities/order.h"
#include "testcaseregistry.h"
#include "testdatabase.h"
#include "applicationidentity.h"
#include "pages/authpage/authpage.h"
#include "services/syncdb/backsyncdbservice.h"

#include <QJsonObject>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <functional>

// Checks what the authorisation page shows and when it says so, without a real synchronisation or
// server. Before each test init() builds a new environment, a synchronisation service on it and a
// page on both. The tests write values into the environment or emit the service's signals by hand,
// then read the page's getters and count its notifications. One test walks the page's meta-object,
// so its table of properties cannot fall behind the class. Only the unsent-count test opens a
// database.
class TestAuthPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first init(), so each environment is created with the application
    // identity already set.
    void initTestCase() { setApplicationIdentity(*QCoreApplication::instance()); }

    void init()
    {
        // The order matters: the service is given a pointer to the environment, and the page
        // pointers to both.
        env = std::make_unique<AppEnv>();
        sync = std::make_unique<BackSyncDBService>(nullptr, env.get());
        page = std::make_unique<AuthPage>(env.get(), sync.get(), nullptr);
    }
    void cleanup()
    {
        // Taken down in the reverse order, so the page and the service never outlive the objects
        // they were given pointers to.
        page.reset();
        sync.reset();
        env.reset();
    }

    void stageTextFollowsTheSynchronisation_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("text");
        QTest::newRow("config") << "config" << "Обновление настроек";
        QTest::newRow("user_general") << "user_general" << "Обновление пользователей";
        QTest::newRow("shift") << "shift" << "Обновление смен";
        QTest::newRow("menu") << "menu" << "Обновление меню";
        QTest::newRow("department") << "department" << "Обновление цехов";
        QTest::newRow("receipt") << "receipt" << "Обновление чеков";
        QTest::newRow("receipt_item") << "receipt_item" << "Обновление позиций заказов";
        QTest::newRow("hall") << "hall" << "Обновление залов";
        QTest::newRow("table") << "table" << "Обновление столов";
        QTest::newRow("order") << "order" << "Обновление заказов";
        // A table without a stage text of its own clears the text instead of leaving the previous
        // one.
        QTest::newRow("any other table") << "nomenclature" << "";
    }

    void stageTextFollowsTheSynchronisation()
    {
        QFETCH(QString, table);
        QFETCH(QString, text);
        // Puts a text in place first, so the row that expects an empty string proves that the text
        // was cleared, not that it was never set.
        Q_EMIT sync->tableSyncing(QStringLiteral("menu"));
        QSignalSpy changed(page.get(), &AuthPage::loadingStatusChanged);
        Q_EMIT sync->tableSyncing(table);
        // The same table is reported twice on purpose: the second report changes no text but is
        // still announced, hence two signals below.
        Q_EMIT sync->tableSyncing(table);
        QCOMPARE(page->loadingStatus(), text);
        QCOMPARE(changed.size(), 2);
    }

    // A large download tells how much of it has been applied after the stage.
    void progressFollowsTheStage()
    {
        Q_EMIT sync->tableSyncing(QStringLiteral("order"));
        Q_EMIT sync->syncProgress(45);
        QCOMPARE(page->loadingStatus(), QStringLiteral("Обновление заказов 45%"));
        // The new stage keeps the percentage last reported, 45, until another progress signal
        // comes.
        Q_EMIT sync->tableSyncing(QStringLiteral("receipt"));
        QCOMPARE(page->loadingStatus(), QStringLiteral("Обновление чеков 45%"));
        // This table has no stage text, so the percentage stands alone, without a leading space.
        Q_EMIT sync->tableSyncing(QStringLiteral("nomenclature"));
        Q_EMIT sync->syncProgress(100);
        QCOMPARE(page->loadingStatus(), QStringLiteral("100%"));
    }

    void detailsAreReadFromTheEnvironment()
    {
        // The page was built before these values were set, so the getters must follow the
        // environment and not a copy taken at construction.
        env->commonConfig.set(CommonConfig(QJsonObject{{"partner_name", "Партнёр"}, {"partner_email", "a@b.c"},
                                                       {"support_phone", "123"}, {"logo", "qrc:/logo.png"}}));
        env->pointConfig.set(PointConfig(QJsonObject{{"name", "Точка"}}));
        env->terminalConfig.set(TermianlConfig(QJsonObject{{"name", "Касса 1"}}));
        env->logConfig.set(LogConfig(QJsonObject{{"push_lvl", 3}}));
        env->domain.set(QStringLiteral("demo"));
        env->useHttps.set(false);
        env->ignoreSslError.set(true);
        QCOMPARE(page->partner(), QStringLiteral("Партнёр"));
        QCOMPARE(page->email(), QStringLiteral("a@b.c"));
        QCOMPARE(page->supportPhone(), QStringLiteral("123"));
        QCOMPARE(page->logo(), QStringLiteral("qrc:/logo.png"));
        QCOMPARE(page->pointName(), QStringLiteral("Точка"));
        QCOMPARE(page->terminalName(), QStringLiteral("Касса 1"));
        QCOMPARE(page->lvlPushLog(), 3);
        QCOMPARE(page->domain(), QStringLiteral("demo"));
        QCOMPARE(page->useHttps(), false);
        QCOMPARE(page->ignoreSslErrors(), true);
        // Support mode takes precedence over the terminal's own name, which is still set to "Касса
        // 1" in the configuration.
        env->supportMode.set(true);
        QCOMPARE(page->terminalName(), QStringLiteral("#support"));
    }

    // Every detail announced by infoChanged is announced when the value it
    // is read from changes, and reads the new value then. The table must name
    // every such property: one added later without its row fails here.
    void everyDetailIsAnnouncedWhenItChanges()
    {
        struct Change
        {
            // Both the name looked up through QObject::property() and the message shown when the
            // row fails.
            const char *property;
            // Receives the environment as an argument because the loop below builds a new one for
            // each row; a captured reference would dangle.
            std::function<void(AppEnv &)> apply;
            QVariant expected;
        };
        // Logo, partner, email and supportPhone come from the same configuration, so each of these
        // rows sets just its own key.
        const QList<Change> changes{
            {"lvlPushLog", [](AppEnv &e) { e.logConfig.set(LogConfig(QJsonObject{{"push_lvl", 0}})); }, 0},
            {"useHttps", [](AppEnv &e) { e.useHttps.set(false); }, false},
            {"ignoreSslErrors", [](AppEnv &e) { e.ignoreSslError.set(true); }, true},
            {"logo", [](AppEnv &e) { e.commonConfig.set(CommonConfig(QJsonObject{{"logo", "qrc:/l.png"}})); },
             "qrc:/l.png"},
            {"pointName", [](AppEnv &e) { e.pointConfig.set(PointConfig(QJsonObject{{"name", "Точка"}})); }, "Точка"},
            {"terminalName", [](AppEnv &e) { e.terminalConfig.set(TermianlConfig(QJsonObject{{"name", "К 2"}})); },
             "К 2"},
            {"domain", [](AppEnv &e) { e.domain.set(QStringLiteral("demo")); }, "demo"},
            {"partner", [](AppEnv &e) { e.commonConfig.set(CommonConfig(QJsonObject{{"partner_name", "П"}})); }, "П"},
            {"email", [](AppEnv &e) { e.commonConfig.set(CommonConfig(QJsonObject{{"partner_email", "a@b.c"}})); },
             "a@b.c"},
            {"supportPhone", [](AppEnv &e) { e.commonConfig.set(CommonConfig(QJsonObject{{"support_phone", "12"}})); },
             "12"},
        };
        QStringList announced;
        const QMetaObject *meta = page->metaObject();
        // Looking for the notify signal finds the properties by how they are declared, so no
        // second list of names has to be kept.
        const QMetaMethod info = QMetaMethod::fromSignal(&AuthPage::infoChanged);
        // Starts after the inherited properties, so QObject's objectName is not examined.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            if (meta->property(i).notifySignal() == info)
                announced << QString::fromLatin1(meta->property(i).name());
        QStringList named;
        for (const Change &change : changes)
            named << QString::fromLatin1(change.property);
        // The table need not follow the order of declaration in the class, so both lists are
        // sorted before they are compared.
        announced.sort();
        named.sort();
        QCOMPARE(named, announced);

        for (const Change &change : changes) {
            // The test framework calls cleanup() and init() around whole test functions, not
            // around loop passes. Without this a row would run on values left by earlier ones, and
            // a value already in force could hide a missing signal.
            cleanup();
            init();
            QSignalSpy spy(page.get(), &AuthPage::infoChanged);
            change.apply(*env);
            // One change may be announced more than once, so only the absence of a signal fails.
            QVERIFY2(spy.size() >= 1, change.property);
            QCOMPARE(page->property(change.property), change.expected);
        }
        // Support mode names the terminal "#support".
        QSignalSpy spy(page.get(), &AuthPage::infoChanged);
        // Runs on the page left by the last row of the loop, whose spy is already gone; this one
        // counts from zero.
        env->supportMode.set(true);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(page->terminalName(), QStringLiteral("#support"));
    }

    void versionsAndNetworkAreFixedAtStart()
    {
        // The expected versions are literals, so a new version number has to be entered here too.
        // The short form is the long one up to its first dash.
        QCOMPARE(page->longVersionString(), QStringLiteral("1.0.3-109-stable"));
        QCOMPARE(page->shortVersionString(), QStringLiteral("1.0.3"));
        // Passes with no entries at all, so a machine with only a loopback interface does not
        // fail.
        for (const QVariant &entry : page->networkInfo()) {
            const QVariantMap map = entry.toMap();
            // QVariantMap keeps its keys sorted, so this holds whatever order the page fills them
            // in.
            QCOMPARE(QStringList(map.keys()), QStringList({"ip", "mask", "name"}));
            QVERIFY(!map.value("ip").toString().startsWith(QStringLiteral("127.")));
        }
    }

    void unsentCountIsAnnouncedWhenItChanges()
    {
        TestDatabase db;
        // The tables have to exist before the insert below.
        db.migrate();
        QSignalSpy changed(page.get(), &AuthPage::countUnsyncEntityChanged);
        Order order;
        order.setUuid(QStringLiteral("order-1"));
        order.setStatus(QStringLiteral("packaged"));
        awaitFuture(env->syncModel.insert(order));
        // The insert is finished by now, but the count may reach the page later through the event
        // loop, so the check retries.
        QTRY_COMPARE(page->countUnsyncEntity(), 1);
        QVERIFY(changed.size() >= 1);

        // The number of signals so far is not fixed, so the later check asks for more than this
        // instead of an exact total.
        const int before = int(changed.size());
        const QFuture<QList<Sync>> unsent = env->syncModel.unsyncEnities(10);
        awaitFuture(unsent);
        QList<QString> uuids;
        // The rows are marked as sent by uuid, taken from what the model itself reports as unsent.
        for (const Sync &row : unsent.result())
            uuids << row.uuid;
        awaitFuture(env->syncModel.synced(uuids));
        QTRY_COMPARE(page->countUnsyncEntity(), 0);
        QVERIFY(changed.size() > before);
    }

private:
    // Declared in the order of dependence: members are destroyed in reverse, so the page would go
    // first even if cleanup() had not run.
    std::unique_ptr<AppEnv> env;
    std::unique_ptr<BackSyncDBService> sync;
    std::unique_ptr<AuthPage> page;
};

KV_TEST_GUILESS_MAIN(TestAuthPage)
#include "tst_authpage.moc"
