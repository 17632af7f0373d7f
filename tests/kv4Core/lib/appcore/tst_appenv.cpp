#include "appcore/appenv.h"
#include "appcore/iflow.h"
#include "testdatabase.h"

#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

namespace {

Shift shift(const QString &uuid)
{
    Shift value;
    value.setUuid(uuid);
    return value;
}

} // namespace

class TestAppEnv : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;

    // The first load has finished once the posted end of `updateAllModels` ran.
    // The first load ends once the shift list has been reloaded.
    static void finishFirstLoad(AppEnv &env)
    {
        QSignalSpy loaded(&env, &AppEnv::updateEnvEntity);
        env.updateAllModels();
        QTRY_COMPARE(loaded.count(), 1);
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
    }
    void cleanup() { m_db.reset(); }

    void startValues()
    {
        AppEnv env;
        QCOMPARE(env.currency.get(), QStringLiteral("Р"));
        QCOMPARE(env.channel.get(), QStringLiteral("stable"));
        QCOMPARE(env.isOnline.get(), true);
        QCOMPARE(env.useHttps.get(), true);
        QCOMPARE(env.ignoreSslError.get(), false);
        QCOMPARE(env.lastUpdate.get(), 0LL);
        QVERIFY(env.generalShift.get().uuidValue().isEmpty());
        QCOMPARE(env.terminalConfig.get().toJson(), TermianlConfig().toJson());
        QVERIFY(!env.sslVersion.get().isEmpty());
    }

    void generalShiftAnnouncesOrders()
    {
        AppEnv env;
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        env.generalShift.set(shift(QStringLiteral("g1")));
        QCOMPARE(tables.count(), 1);
        QCOMPARE(tables.first().first().value<TableSet>(), TableSet{QStringLiteral("order")});
        QSignalSpy changed(&env.generalShift, &PrivateEnvVariable::changed);
        env.generalShift.set(Shift());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(tables.count(), 1);
    }

    // Only the uuid and the update time make another shift; a closed_at alone is no change.
    void shiftUserAndOrderRules()
    {
        AppEnv env;
        Shift open = shift(QStringLiteral("g1"));
        open.updated_at = 5;
        env.generalShift.set(open);
        Shift closed = open;
        closed.closed_at = 99;
        env.generalShift.set(closed);
        QCOMPARE(env.generalShift.get().closed_at, 0);

        User user;
        user.id = 3;
        user.firstname = QStringLiteral("Anna");
        env.user.set(user);
        User renamed = user;
        renamed.firstname = QStringLiteral("Anne");
        QSignalSpy userChanged(&env.user, &PrivateEnvVariable::changed);
        env.user.set(renamed);
        QCOMPARE(userChanged.count(), 0);
        QCOMPARE(env.user.get().firstname, QStringLiteral("Anna"));

        Order order;
        order.setUuid(QStringLiteral("o1"));
        env.selectedOrder.set(order);
        QSignalSpy orderChanged(&env.selectedOrder, &PrivateEnvVariable::changed);
        Order other = order;
        other.comment = QStringLiteral("no onions");
        env.selectedOrder.set(other);
        Order touched = other;
        touched.setUpdatedAt(7);
        env.selectedOrder.set(touched);
        QCOMPARE(orderChanged.count(), 2);
    }

    void commonConfigSetsCurrency()
    {
        AppEnv env;
        QSignalSpy currency(&env.currency, &PrivateEnvVariable::changed);
        CommonConfig common;
        common.currency_symbol = QStringLiteral("₸");
        env.commonConfig.set(common);
        QCOMPARE(env.currency.get(), QStringLiteral("₸"));
        env.commonConfig.set(common);
        QCOMPARE(currency.count(), 1);
    }

    void resetReturnsTheLoggedInState()
    {
        AppEnv env;
        env.generalShift.set(shift(QStringLiteral("g1")));
        env.personalShift.set(shift(QStringLiteral("p1")));
        Order order;
        order.setUuid(QStringLiteral("o1"));
        env.selectedOrder.set(order);
        env.lastUpdate.set(10);
        env.isOnline.set(false);
        env.domain.set(QStringLiteral("cafe"));
        env.domain.lock();
        User user;
        user.id = 4;
        env.user.set(user);
        QSignalSpy logOut(&env, &AppEnv::logOut);
        env.reset();
        QCOMPARE(logOut.count(), 1);
        QVERIFY(env.generalShift.get().uuidValue().isEmpty());
        QVERIFY(env.personalShift.get().uuidValue().isEmpty());
        QVERIFY(env.selectedOrder.get().uuidValue().isEmpty());
        QCOMPARE(env.lastUpdate.get(), 0LL);
        QCOMPARE(env.isOnline.get(), true);
        QCOMPARE(env.domain.get(), QStringLiteral("cafe"));
        QCOMPARE(env.user.get().id, 4);
    }

    // From a pool thread the reset runs on the environment's thread, in order.
    void resetFromAPoolThread()
    {
        AppEnv env;
        env.lastUpdate.set(10);
        QSignalSpy logOut(&env, &AppEnv::logOut);
        QtConcurrent::run([&env] { env.reset(); }).waitForFinished();
        QCOMPARE(logOut.count(), 0);
        QTRY_COMPARE(logOut.count(), 1);
        QCOMPARE(env.lastUpdate.get(), 0LL);
    }

    void updateModelWaitsForTheFirstLoad()
    {
        AppEnv env;
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        QSignalSpy updateEnv(&env, &AppEnv::updateEnv);
        env.updateModel(QStringLiteral("config"));
        env.updateModel(QStringLiteral("receipt"));
        QCOMPARE(updateEnv.count(), 0);
        QCOMPARE(tables.count(), 0);
        finishFirstLoad(env);
        env.updateModel(QStringLiteral("config"));
        QCOMPARE(updateEnv.count(), 1);
    }

    void updateModelSwitch_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("shiftOpen");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<QString>("entity");
        QTest::newRow("receipt item") << "receipt_item" << false << true << QString();
        QTest::newRow("booking link") << "table_booking_to_table" << false << true << QString();
        QTest::newRow("order, no shift") << "order" << false << false << QString();
        QTest::newRow("order, open shift") << "order" << true << true << "order";
        QTest::newRow("shift") << "shift" << false << true << "shift";
        QTest::newRow("order status") << "order_status" << true << false << QString();
        QTest::newRow("unknown") << "nothing_here" << true << false << QString();
    }
    void updateModelSwitch()
    {
        QFETCH(QString, table);
        QFETCH(bool, shiftOpen);
        QFETCH(bool, announced);
        QFETCH(QString, entity);
        AppEnv env;
        finishFirstLoad(env);
        if (shiftOpen)
            env.generalShift.set(shift(QStringLiteral("g1")));
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        QSignalSpy entities(&env, &AppEnv::updateEnvEntity);
        env.updateModel(table);
        // The shift table is announced once the shift list has been reloaded.
        QTRY_COMPARE(tables.count(), announced ? 1 : 0);
        if (announced)
            QCOMPARE(tables.first().first().value<TableSet>(), TableSet{table});
        QTRY_COMPARE(entities.count(), entity.isEmpty() ? 0 : 1);
        if (!entity.isEmpty())
            QCOMPARE(entities.first().first().toString(), entity);
    }

    void updateAllModelsAsksForTheShift()
    {
        AppEnv env;
        QSignalSpy entities(&env, &AppEnv::updateEnvEntity);
        env.updateAllModels();
        env.updateAllModels();
        QTRY_COMPARE(entities.count(), 2);
        QCOMPARE(entities.first().first().toString(), QStringLiteral("shift"));
    }

    // Work on any thread announces tables through the environment's thread, later.
    void postedTableAnnouncements()
    {
        AppEnv env;
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        postTablesChanged(&env, {QStringLiteral("order")});
        QCOMPARE(tables.count(), 0);
        QtConcurrent::run([&env] { postTablesChanged(&env, {QStringLiteral("receipt_item")}); }).waitForFinished();
        QTRY_COMPARE(tables.count(), 2);
        QCOMPARE(tables.at(1).first().value<TableSet>(), TableSet{QStringLiteral("receipt_item")});
    }

    void journalSeesTheCurrentUser()
    {
        AppEnv env;
        User user;
        user.id = 12;
        env.user.set(user);
        Order order;
        order.setUuid(QStringLiteral("o-journal"));
        order.setStatus(QStringLiteral("given"));
        env.syncModel.insert(order).waitForFinished();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT updated_by FROM sync WHERE entity_uuid = 'o-journal'")).toInt(),
                 12);
    }
};

QTEST_GUILESS_MAIN(TestAppEnv)
#include "tst_appenv.moc"
