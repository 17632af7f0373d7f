/*
 * Tests the application environment: its start values, when its variables report a change, what a
 * reset clears, and how the name of a database table leads to a list reload and an announcement.
 * `init` gives each test a newly migrated database, and the test makes its own `AppEnv` on it.
 * Tests of table updates run `finishFirstLoad`, because `updateModel` has no visible effect before
 * that load has ended. Signals are caught by spies that must exist before the step under test, and
 * steps that end later are awaited with `QTRY_COMPARE`, which keeps the event loop turning.
 */
#include "appcore/appenv.h"
#include "selectionreader.h"
#include "appcore/iflow.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Makes a shift with nothing but a uuid. That is enough to stand for an open general shift here,
// since the tests read an empty uuid as no shift at all.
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
    // Rebuilt by `init` for each test and, in `updateModelSwitch`, for each data row. Every
    // `AppEnv` is a local of its test, so it is gone before `cleanup` drops the database.
    std::unique_ptr<TestDatabase> m_db;

    // The first load has finished once the posted end of `updateAllModels` ran.
    // The first load ends once the shift list has been reloaded.
    static void finishFirstLoad(AppEnv &env)
    {
        // The spy is made before the load is started so that the signal cannot be missed. It
        // catches the request for the "shift" entity, which comes once per call of
        // `updateAllModels`.
        QSignalSpy loaded(&env, &AppEnv::updateEnvEntity);
        env.updateAllModels();
        QTRY_COMPARE(loaded.count(), 1);
        // Delivers what is still posted when the signal arrives, so that the end of the load has
        // run before the caller goes on to `updateModel`.
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        // The tables must exist before a test inserts rows or builds an environment.
        m_db->migrate();
    }
    void cleanup() { m_db.reset(); }

    // The values are read straight after construction, with no load started and no turn of the
    // event loop in between.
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

    // Going from no shift to `g1` announces the "order" table before `set` returns. Going back to
    // no shift reports a change of the variable but announces nothing more, so the count of
    // announcements stays at 1.
    void generalShiftAnnouncesOrders()
    {
        AppEnv env;
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        env.generalShift.set(shift(QStringLiteral("g1")));
        QCOMPARE(tables.count(), 1);
        // A spy holds one argument list per emission: the first `first()` picks the emission, the
        // second its first argument.
        QCOMPARE(tables.first().first().value<TableSet>(), TableSet{QStringLiteral("order")});
        QSignalSpy changed(&env.generalShift, &PrivateEnvVariable::changed);
        env.generalShift.set(Shift());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(tables.count(), 1);
    }

    // What staff see is what makes another value: a shift closed in the second
    // it was opened, a renamed user and an order with a new comment all change.
    void shiftUserAndOrderRules()
    {
        AppEnv env;
        Shift open = shift(QStringLiteral("g1"));
        open.updated_at = 5;
        env.generalShift.set(open);
        // Both copies keep uuid `g1` and `updated_at` 5 and differ only in `closed_at`. A
        // comparison by uuid and update time alone would take them for equal, and the closing
        // would be lost.
        Shift closed = open;
        closed.closed_at = 99;
        env.generalShift.set(closed);
        QCOMPARE(env.generalShift.get().closed_at, 99);

        User user;
        user.id = 3;
        user.firstname = QStringLiteral("Anna");
        env.user.set(user);
        User renamed = user;
        renamed.firstname = QStringLiteral("Anne");
        // Created after Anna was set, so only later calls count: the new name under the same id 3
        // gives 1, and setting an equal user again leaves it at 1.
        QSignalSpy userChanged(&env.user, &PrivateEnvVariable::changed);
        env.user.set(renamed);
        QCOMPARE(userChanged.count(), 1);
        QCOMPARE(env.user.get().firstname, QStringLiteral("Anne"));
        env.user.set(renamed);
        QCOMPARE(userChanged.count(), 1);

        Order order;
        order.setUuid(QStringLiteral("o1"));
        env.selectedOrder.set(order);
        // The selected order is watched through `changes()`. The new comment brings the count to
        // 1, the new update time alone brings it to 2, and setting an equal order again adds
        // nothing.
        QSignalSpy orderChanged(&env.selectedOrder.changes(), &PrivateEnvVariable::changed);
        Order other = order;
        other.comment = QStringLiteral("no onions");
        env.selectedOrder.set(other);
        Order touched = other;
        touched.setUpdatedAt(7);
        env.selectedOrder.set(touched);
        QCOMPARE(orderChanged.count(), 2);
        env.selectedOrder.set(touched);
        QCOMPARE(orderChanged.count(), 2);
    }

    void commonConfigSetsCurrency()
    {
        AppEnv env;
        // The currency follows the symbol of the config within the call of `set`. Setting an equal
        // config again leaves the count at 1, so listeners to the currency are not told twice.
        QSignalSpy currency(&env.currency, &PrivateEnvVariable::changed);
        CommonConfig common;
        common.currency_symbol = QStringLiteral("₸");
        env.commonConfig.set(common);
        QCOMPARE(env.currency.get(), QStringLiteral("₸"));
        env.commonConfig.set(common);
        QCOMPARE(currency.count(), 1);
    }

    // The values are first moved away from their start values, so that one the reset leaves alone
    // shows up. Both shifts, the selected order and the update time are emptied and `isOnline`
    // returns to true, while the locked domain and the user stay.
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
        // Here the caller is on the environment's own thread, so the signal has been sent by the
        // time `reset` returns.
        QCOMPARE(logOut.count(), 1);
        QVERIFY(env.generalShift.get().uuidValue().isEmpty());
        QVERIFY(env.personalShift.get().uuidValue().isEmpty());
        QVERIFY(selectedIn(env).uuidValue().isEmpty());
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
        // The wait runs no events of this thread, so a reset that was handed over is still pending
        // at the check for 0; `QTRY_COMPARE` then turns the event loop until it has run. Capturing
        // `env` by reference holds because the work ends before the test goes on.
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
        // Both calls come too early and are dropped, not kept for later: after the first load a
        // single new call for "config" brings the count of `updateEnv` to 1, not 2.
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
        // `announced` expects one `tablesChanged` that holds just this table. A non-empty `entity`
        // expects one `updateEnvEntity` with that name, an empty one expects none. The shift
        // column decides the outcome for "order" and "table", which are passed on only while a
        // general shift is open.
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("shiftOpen");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<QString>("entity");
        QTest::newRow("receipt item") << "receipt_item" << false << true << QString();
        QTest::newRow("booking link") << "table_booking_to_table" << false << true << QString();
        QTest::newRow("order, no shift") << "order" << false << false << QString();
        QTest::newRow("order, open shift") << "order" << true << true << "order";
        QTest::newRow("shift") << "shift" << false << true << "shift";
        // The silent rows with an open shift show that the silence comes from the name of the
        // table and not from a missing shift.
        QTest::newRow("order status") << "order_status" << true << false << QString();
        QTest::newRow("unknown") << "nothing_here" << true << false << QString();
        QTest::newRow("hall") << "hall" << false << true << QString();
        QTest::newRow("table, no shift") << "table" << false << false << QString();
        QTest::newRow("table, open shift") << "table" << true << true << QString();
        QTest::newRow("department") << "department" << false << true << QString();
        QTest::newRow("payment type") << "payment_type" << false << true << QString();
        QTest::newRow("finance category") << "finance_category" << false << true << QString();
        QTest::newRow("legal entity") << "legal_entity" << false << true << QString();
        // These names share one expectation: announced even without a shift, and no entity asked
        // for. The name serves as row title and as table.
        for (const char *catalogue : {"menu", "menu_category", "barcode", "discount", "discount_step", "recipe",
                                      "recipe_change", "recipe_change_to", "promo_image", "warehouse_writeoff_reason"})
            QTest::newRow(catalogue) << catalogue << false << true << QString();
        QTest::newRow("nomenclature") << "nomenclature" << true << false << QString();
        QTest::newRow("receipt status") << "receipt_status" << false << true << QString();
        QTest::newRow("payment object") << "kkt_payment_object" << false << true << QString();
        QTest::newRow("marking log") << "chz_logs" << true << false << QString();
        QTest::newRow("printer task") << "printer_task" << true << false << QString();
    }
    void updateModelSwitch()
    {
        QFETCH(QString, table);
        QFETCH(bool, shiftOpen);
        QFETCH(bool, announced);
        QFETCH(QString, entity);
        AppEnv env;
        finishFirstLoad(env);
        // The shift is opened before the spies are made, because setting it announces "order" by
        // itself. With the spies in place first, each row with an open shift would start at one
        // announcement instead of zero.
        if (shiftOpen)
            env.generalShift.set(shift(QStringLiteral("g1")));
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        QSignalSpy entities(&env, &AppEnv::updateEnvEntity);
        env.updateModel(table);
        // The shift table is announced once the shift list has been reloaded.
        QTRY_COMPARE(tables.count(), announced ? 1 : 0);
        // With nothing announced the spy is empty, and `first()` must not be called on an empty
        // list.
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
        // The second call follows with no wait for the first. It is not folded into it: each of
        // the two asks for the shift, which gives 2.
        env.updateAllModels();
        QTRY_COMPARE(entities.count(), 2);
        QCOMPARE(entities.first().first().toString(), QStringLiteral("shift"));
    }

    // The first load fills every list; later a synchronised table reloads its
    // own list (the tables only while a general shift is open).
    void listsFollowTheirTables()
    {
        // `this` is captured for the test's database. The statement itself is the failure message,
        // because the inserts share this one check and could not be told apart otherwise.
        const auto insert = [this](const QString &sql) {
            QSqlQuery query(m_db->service().database());
            QVERIFY2(query.exec(sql), qPrintable(sql));
        };
        // One row per table goes in before the environment exists, so that the first load finds it
        // and each list ends at a count of 1.
        insert(QStringLiteral("INSERT INTO hall (id, uuid, name) VALUES (1, 'h-1', 'Зал')"));
        // `table` is a keyword of SQL, so the name needs the backticks.
        insert(QStringLiteral("INSERT INTO `table` (id, uuid, name, x, y, width, height, shape, max_guests) "
                              "VALUES (1, 't-1', 'Стол', 0, 0, 1, 1, 'round', 2)"));
        insert(QStringLiteral("INSERT INTO payment_type (id, type, name, is_active, icon) VALUES (1, 'cash', 'Н', 1, 'i')"));
        insert(QStringLiteral("INSERT INTO finance_category (id, name, allow_in_terminal, created_at) VALUES (1, 'С', 1, 1)"));
        insert(QStringLiteral("INSERT INTO department (id, name) VALUES (1, 'Отдел')"));
        insert(QStringLiteral("INSERT INTO legal_entity (id, uuid, name) VALUES (1, 'le-1', 'ООО')"));
        AppEnv env;
        // Held through their common base class, so that one loop can wait for all six lists.
        const QList<EntityModel *> lists{&env.hallModel,       &env.tableModel,           &env.paymentTypeModel,
                                         &env.departmentModel, &env.financeCategoryModel, &env.legalEntityModel};
        finishFirstLoad(env);
        for (EntityModel *list : lists)
            QTRY_COMPARE(list->rowCount(), 1);

        insert(QStringLiteral("INSERT INTO hall (id, uuid, name) VALUES (2, 'h-2', 'Зал')"));
        insert(QStringLiteral("INSERT INTO `table` (id, uuid, name, x, y, width, height, shape, max_guests) "
                              "VALUES (2, 't-2', 'Стол', 0, 0, 1, 1, 'round', 2)"));
        insert(QStringLiteral("INSERT INTO legal_entity (id, uuid, name) VALUES (2, 'le-2', 'ООО')"));
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        env.updateModel(QStringLiteral("hall"));
        env.updateModel(QStringLiteral("table"));
        env.updateModel(QStringLiteral("legal_entity"));
        // Three tables are named but two announcements are expected, since "table" is held back
        // without an open shift. The lists below are compared without waiting, so a list has to be
        // reloaded by the time its table is announced.
        QTRY_COMPARE(tables.count(), 2);
        QCOMPARE(env.hallModel.rowCount(), 2);
        QCOMPARE(env.legalEntityModel.legalEntityByUuid(QStringLiteral("le-2")).id, 2);
        // The database holds two such rows by now, but the list still shows the one from the first
        // load.
        QCOMPARE(env.tableModel.rowCount(), 1);
        // With a shift open the same request is followed and the list reaches 2 rows. Opening the
        // shift also announces "order", so the count of announcements has to be checked before
        // this line.
        env.generalShift.set(shift(QStringLiteral("g1")));
        env.updateModel(QStringLiteral("table"));
        QTRY_COMPARE(env.tableModel.rowCount(), 2);
    }

    // The first load fills the catalogue too; a synchronised catalogue table
    // reloads its own list, and the promo pictures are published again.
    void catalogueFollowsItsTables()
    {
        const auto insert = [this](const QString &sql) {
            QSqlQuery query(m_db->service().database());
            QVERIFY2(query.exec(sql), qPrintable(sql));
        };
        // The rows refer to each other through id 1: `menu` to `menu_category`, `barcode` to
        // `menu`, `discount_step` to `discount` and `recipe_change_to` to `recipe_change`. Each
        // goes in after the row it refers to.
        insert(QStringLiteral("INSERT INTO menu_category (id, uuid, name) VALUES (1, 'c-1', 'Кухня')"));
        insert(QStringLiteral("INSERT INTO menu (id, uuid, category_id, name, price, is_bulk, is_active, is_free_price, "
                              "sort_position, created_at, updated_at) VALUES (1, 'm-1', 1, 'Суп', 100, 0, 1, 0, 1, 1, 1)"));
        insert(QStringLiteral("INSERT INTO barcode (id, menu_id, barcode) VALUES (1, 1, '4600000000017')"));
        insert(QStringLiteral("INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type) "
                              "VALUES (1, 'simple', 'Д', 5, 0, 'e', 'i', 'c')"));
        insert(QStringLiteral("INSERT INTO discount_step (id, discount_id, up_amount) VALUES (1, 1, 0)"));
        insert(QStringLiteral("INSERT INTO recipe (id, uuid, created_at, updated_at) VALUES (1, 'r-1', 1, 1)"));
        insert(QStringLiteral("INSERT INTO recipe_change (id, uuid) VALUES (1, 'rc-1')"));
        insert(QStringLiteral("INSERT INTO recipe_change_to (id, recipe_change_id) VALUES (1, 1)"));
        insert(QStringLiteral("INSERT INTO warehouse_writeoff_reason (id, uuid, name) VALUES (1, 'w-1', 'Бой')"));
        insert(QStringLiteral("INSERT INTO promo_image (uuid, image) VALUES ('p-1', 'a.png')"));
        AppEnv env;
        // The promo pictures are followed through `updated` instead of a row count. The spy exists
        // before the first load, so that load gives 1 and the later request for "promo_image"
        // gives 2.
        QSignalSpy images(&env.promoImageModel, &PromoImageModel::updated);
        const QList<EntityModel *> lists{&env.menuCategoriesModel, &env.menuModel,         &env.barcodeModel,
                                         &env.discountModel,       &env.discountStepModel, &env.recipeChangeModel,
                                         &env.recipeChangeToModel, &env.recipeModel,       &env.warehouseWriteoffReasonModel};
        finishFirstLoad(env);
        for (EntityModel *list : lists)
            QTRY_COMPARE(list->rowCount(), 1);
        QTRY_COMPARE(images.count(), 1);

        insert(QStringLiteral("INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type) "
                              "VALUES (2, 'simple', 'Д', 5, 0, 'e', 'i', 'c')"));
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        env.updateModel(QStringLiteral("discount"));
        env.updateModel(QStringLiteral("promo_image"));
        QTRY_COMPARE(tables.count(), 2);
        // Id 2 was inserted after the first load, so finding it proves that the list was read
        // again and not just announced.
        QCOMPARE(env.discountModel.discountById(2).id, 2);
        QCOMPARE(images.count(), 2);
    }

    // A reload of the promo pictures that fails does not stop the lists after it.
    void failedPromoReadKeepsTheChainGoing()
    {
        // Dropped before the environment is made, so that the first load already meets the missing
        // table.
        QSqlQuery(m_db->service().database()).exec(QStringLiteral("DROP TABLE promo_image"));
        QSqlQuery(m_db->service().database())
            .exec(QStringLiteral("INSERT INTO warehouse_writeoff_reason (id, uuid, name) VALUES (1, 'w-1', 'Бой')"));
        AppEnv env;
        finishFirstLoad(env);
        QTRY_COMPARE(env.warehouseWriteoffReasonModel.rowCount(), 1);
    }

    // The operational lists: statuses and payment objects load with the
    // first load and follow "receipt_status" and "kkt_payment_object"; the
    // marking log is reset; the task lists are left to the retention pass.
    void operationalListsFollowTheirTables()
    {
        const auto insert = [this](const QString &sql) {
            QSqlQuery query(m_db->service().database());
            QVERIFY2(query.exec(sql), qPrintable(sql));
        };
        insert(QStringLiteral("INSERT INTO order_status (id, name, is_active) VALUES (1, 'new', 1)"));
        insert(QStringLiteral("INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES (4, '31', 'М')"));
        insert(QStringLiteral("INSERT INTO printer_task (uuid, name, body, status, attempts, is_completed, created_at) "
                              "VALUES ('p', 'n', '{}', 'new', 0, 0, 1)"));
        AppEnv env;
        // The marking log is judged by resets of its model, not by rows. The first load is
        // expected to reset it exactly once.
        QSignalSpy journalResets(&env.chzLogModel, &QAbstractItemModel::modelReset);
        finishFirstLoad(env);
        QTRY_COMPARE(env.kktPaymentObjectModel.rowCount(), 1);
        QCOMPARE(env.orderStatusModel.rowCount(), 1);
        QCOMPARE(journalResets.count(), 1);
        // The lookup goes by id 4, not by the code. The code is stored as the text '31' and comes
        // back as the number 31.
        QCOMPARE(env.kktPaymentObjectModel.kktPaymentObjectById(4).system_code, 31);
        // A `printer_task` row was inserted above, so a count of 0 shows that the first load does
        // not read that table into the list.
        QCOMPARE(env.printerTaskModel.rowCount(), 0);
        QCOMPARE(env.kktTaskModel.rowCount(), 0);

        insert(QStringLiteral("INSERT INTO order_status (id, name, is_active) VALUES (2, 'done', 1)"));
        insert(QStringLiteral("INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES (5, '1', 'Т')"));
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        // Naming "order_status" itself announces nothing; the new status is picked up through
        // "receipt_status". That is why three requests give two announcements.
        env.updateModel(QStringLiteral("order_status"));
        env.updateModel(QStringLiteral("receipt_status"));
        env.updateModel(QStringLiteral("kkt_payment_object"));
        QTRY_COMPARE(tables.count(), 2);
        // The index counts from zero: "new" is at 0 and the added "done" at 1.
        QCOMPARE(env.orderStatusModel.indexOfName(QStringLiteral("done")), 1);
        QCOMPARE(env.kktPaymentObjectModel.rowCount(), 2);
    }

    // Work on any thread announces tables through the environment's thread, later.
    void postedTableAnnouncements()
    {
        AppEnv env;
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        postTablesChanged(&env, {QStringLiteral("order")});
        // The call came from the environment's own thread and still nothing has been sent, so the
        // announcement is posted and not made inside the call.
        QCOMPARE(tables.count(), 0);
        QtConcurrent::run([&env] { postTablesChanged(&env, {QStringLiteral("receipt_item")}); }).waitForFinished();
        // Two posts give two signals, neither merged nor reordered: the one at index 1 carries
        // only the set posted second.
        QTRY_COMPARE(tables.count(), 2);
        QCOMPARE(tables.at(1).first().value<TableSet>(), TableSet{QStringLiteral("receipt_item")});
    }

    void journalSeesTheCurrentUser()
    {
        AppEnv env;
        User user;
        user.id = 12;
        // The order itself is given no user. The journal row has to take its `updated_by` from the
        // environment, so the user is set before the insert.
        env.user.set(user);
        Order order;
        order.setUuid(QStringLiteral("o-journal"));
        order.setStatus(QStringLiteral("given"));
        // The insert answers through a future; the journal may be read only after it has finished.
        env.syncModel.insert(order).waitForFinished();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT updated_by FROM sync WHERE entity_uuid = 'o-journal'")).toInt(),
                 12);
    }
};

// The class with `Q_OBJECT` is defined in a .cpp, so its moc output has to be included after it.
// Without that include the meta-object code would be missing when the program is linked.
KV_TEST_GUILESS_MAIN(TestAppEnv)
#include "tst_appenv.moc"
