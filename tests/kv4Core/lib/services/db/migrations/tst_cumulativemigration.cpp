/*
 * Runs the cumulative migration on real databases and compares what it leaves with two fixed
 * lists: the tables of the schema and the migration names recorded as done. The cases follow a
 * database through its life: a fresh install, a second start, an install that fails and is
 * repeated, and a reset followed by a rebuild. Between them, a data-driven case probes single
 * tables for the defaults, keys and required columns they enforce. Each case opens its own
 * TestDatabase, so nothing carries over from one to the next.
 */
#include "failurenotifierspy.h"
#include "logcapture.h"
#include "schemasnapshot.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include "shared/appexception.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// Compared as a whole list, so both the names and their alphabetical order count: a new table has
// to be added at its sorted place. The migrations table that records the finished steps is itself
// part of the list.
const QStringList schemaTables = {
    "acquiring", "barcode", "barcode_truesign_remain", "chz_logs", "client", "config", "department", "discount",
    "discount_step", "docs_in_box", "docs_in_box_marking", "finance_category", "flow_commands_hash", "hall",
    "http_sent_record", "http_sync", "journal_waiting", "keg", "keg_action", "kkt", "kkt_payment_object", "kkt_task", "kkt_task_raw", "legal_entity",
    "max_logs", "menu", "menu_category", "menu_group", "menu_group_rule", "migrations", "n_plus_one_to_client",
    "nomenclature", "nomenclature_category", "nomenclature_packaging", "order", "order_delivery",
    "order_screen_app", "order_status", "payment_type", "printer", "printer_task", "promo_image", "receipt",
    "receipt_fiscal", "receipt_item", "receipt_item_recipe_change", "receipt_item_status_at", "receipt_manual",
    "receipt_manual_item", "receipt_payment", "recipe", "recipe_change", "recipe_change_group",
    "recipe_change_group_rule", "recipe_change_to", "recipe_change_to_size", "recipe_item", "recipe_size",
    "removed_record", "scale", "scanner", "shift", "shift_amount", "shift_transaction", "supplier", "sync", "table",
    "table_booking", "table_booking_to_table", "tap", "user_general", "warehouse", "warehouse_remaining",
    "warehouse_writeoff_reason",
};

// The names existing databases hold, in the order of the list.
const QStringList storedNames = {
    "InitMigration", "AcquiringMigration", "DxbxMigration", "MqttSyncMigration", "MenuFavoriteMigration",
    "DxbxMarkingMigration", "MenuFavoriteMigration", "OrderDeliveryMigration", "PaymentTransactionMigration",
    "UpdatedBySyncMigration", "OrderScreenMigration", "WriteOffReceiptItemMigration", "PromoImageMigration",
    "RecipeChangeAddMigration", "ReceiptItemNomenclatureUuid", "KktTaskMigration", "ClientTotalSpentMigration",
    "KktByUserIdMigration", "WarehouseMigration", "BarcodeNomenclatureMigration", "WarehouseSupplierMigration",
    "SortMenuCategoriesMigration", "DiscountBirhdayMigration", "MaxBonusMenuMigration", "ReceiptsManualMigration",
    "LegalEntityUuidMenuMigration", "NomenclatureScaleMigration", "TsPiotMigration", "DiscountOrderMigration",
    "WriteoffReasonMigration", "DiscountReplenishmentWithExpenseMigration", "DepartmentsColorMigration",
    "ReceiptItemStatusAtMigration", "BookingTableMigration", "FlowCommandsHashMigration",
    "BarcodeRecipeUuidMigration", "PrintTaskMigration", "ReceiptItemMinPriceMigration", "NPlusDiscountMigration",
    "DiscountParentItemMigration", "SchemaCleanupMigration", "ReceiptShiftUuidMigration", "RemoteTaskMigration",
    "RemotePrinterTaskMigration", "MaxLogsMigration", "RecipeChangeSortPositionMigration",
    "MenuCheckAdultMigration", "BarcodeTruesignMigration", "RecipeChangeSizeStepQtyMigration",
    "SyncUnsentIndexMigration", "SyncRecordIndexMigration", "OrderTypedDiscountMigration",
    "HttpSentRecordMigration", "SyncRecordTimeMigration", "OrderTypedDiscountRuleMigration", "HardRemovalMarkMigration",
    "SyncBehindHeldMigration", "SyncWaitingCountMigration", "OrderRuleVersionMigration", "ReceiptItemPricingMigration",
};

// Returns the outcome instead of failing the test, because some probes are expected to be refused.
// A passing run can therefore still print "statement failed:" lines.
bool exec(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    const bool ok = query.exec(sql);
    if (!ok)
        qDebug() << "statement failed:" << query.lastError().text() << sql;
    return ok;
}

} // namespace

class TestCumulativeMigration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void freshInstallCreatesTheWholeSchema()
    {
        // The capture has to exist before migrate() runs, or the start and end lines checked below
        // would be missed.
        LogCapture logs;
        TestDatabase db;
        db.migrate();
        const QSqlDatabase sql = db.service().database();

        QCOMPARE(SchemaSnapshot::tables(sql), schemaTables);
        // Beside the tables stand the journals' indexes, the triggers that keep the
        // REST queue's sent records, and the read indexes the start adds after the migrations.
        QCOMPARE(db.scalar("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type <> 'table' "
                           "AND name NOT LIKE 'sqlite_autoindex_%' AND name NOT LIKE 'idx_%' ORDER BY name)").toString(),
                 QStringLiteral("http_sync_behind_held_delete http_sync_behind_held_insert "
                                "http_sync_behind_held_insert_held http_sync_behind_held_record "
                                "http_sync_behind_held_state http_sync_is_sync_id http_sync_record_state "
                                "http_sync_sent_record http_sync_sent_record_insert http_sync_state_record "
                                "http_sync_unsent_clear http_sync_uuid http_sync_waiting_delete http_sync_waiting_insert "
                                "http_sync_waiting_state "
                                "sync_behind_held_delete sync_behind_held_insert sync_behind_held_insert_held "
                                "sync_behind_held_record sync_behind_held_state sync_is_sync_id sync_record_state "
                                "sync_record_time sync_record_time_fill sync_state_record sync_unsent_clear sync_uuid "
                                "sync_waiting_delete sync_waiting_insert sync_waiting_state"));
        // One cumulative step built the schema, yet the table of finished migrations must read as
        // if each single step had run, in list order. MenuFavoriteMigration stands there twice, so
        // names are compared by position and not as a set.
        QCOMPARE(SchemaSnapshot::recordedNames(sql), storedNames);
        // The cumulative step leaves no record under its own name; only the names of the steps it
        // stands for are stored.
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM migrations WHERE name = 'CumulativeMigration'").toInt(), 0);

        const MigrationList list = createMigrations();
        // The size check comes first because a failed QCOMPARE leaves the function, which keeps
        // the index into storedNames in range in the loop below.
        QCOMPARE(int(list.size()), storedNames.size());
        for (size_t i = 0; i < list.size(); ++i)
            QCOMPARE(list[i]->name(), storedNames[int(i)]);

        for (const char *event : {"start", "end"}) {
            const auto lines = logs.matching(QStringLiteral("[DB] op=migrate msg=CumulativeMigration:up %1").arg(event));
            // Exactly one line for each event; the check also guards the lines[0] reads after it.
            QCOMPARE(lines.size(), 1);
            QCOMPARE(lines[0].level, int(LogDebug));
            QCOMPARE(lines[0].function, QStringLiteral("CumulativeMigration::up"));
            QCOMPARE(lines[0].file, QStringLiteral("cumulativemigration.cpp"));
        }
        // This pattern would match the start line of any migration, so a count of one leaves room
        // for the cumulative step alone.
        QVERIFY(logs.matching(QStringLiteral(":up start")).size() == 1); // no step ran on its own
    }

    void secondStartChangesNothing()
    {
        TestDatabase db;
        db.migrate();
        // An INSERT returns no row, so the scalar is null. The row gives the database some content
        // of its own before the second start.
        QVERIFY(db.scalar("INSERT INTO config (key, value) VALUES ('last_update', '77')").isNull());
        const QStringList before = SchemaSnapshot::dump(db.service().database());

        // Created only after the first migrate(), so the lines of the fresh install do not count
        // and the check for silence below speaks for the second start alone.
        LogCapture logs;
        db.reopen(createMigrations(), createCumulativeMigration());
        db.migrate();
        QCOMPARE(SchemaSnapshot::dump(db.service().database()), before);
        // Neither the cumulative step nor a single one may log anything: the recorded names are
        // enough to tell that there is no work left.
        QVERIFY(logs.matching(QStringLiteral("op=migrate msg=")).isEmpty());
    }

    // A fresh install that fails part-way leaves nothing behind and succeeds
    // once the cause is gone. An index that takes a table's name blocks it.
    void failedFreshInstallLeavesNothing_data()
    {
        QTest::addColumn<QString>("blocked");
        // Selects the form in which the failure must be logged: a critical message naming the
        // function, or a database warning. The rollback and the notice to the user are the same
        // for both rows.
        QTest::addColumn<bool>("critical");
        QTest::newRow("table, position 30") << "table" << false;
        QTest::newRow("kkt, position 36") << "kkt" << true;
    }
    void failedFreshInstallLeavesNothing()
    {
        QFETCH(QString, blocked);
        QFETCH(bool, critical);
        // The list of single steps is empty here, so the cumulative step is the only one that can
        // run and fail.
        TestDatabase db(MigrationList{}, createCumulativeMigration());
        QVERIFY(exec(db.service().database(), QStringLiteral("CREATE TABLE blocker (x INTEGER)")));
        // SQLite keeps tables and indexes in one namespace, so creating a table of this name now
        // fails. The double quotes are needed because "table" is also an SQL keyword.
        QVERIFY(exec(db.service().database(), QStringLiteral("CREATE INDEX \"%1\" ON blocker (x)").arg(blocked)));
        // Taken after the blocker is in place: the failed run must leave the blocker table and its
        // index as they were, and add nothing to them.
        const QStringList before = SchemaSnapshot::dump(db.service().database());

        FailureNotifierSpy spy;
        LogCapture logs;
        // The failure shows in three ways, each checked below: the exception, the title and text
        // given to the notifier, and the log.
        QVERIFY_THROWS_EXCEPTION(AppException, db.service().run());
        QCOMPARE(spy.title, QStringLiteral("Ошибка"));
        QCOMPARE(spy.text, QStringLiteral("Неудалось привести базу данных в актуальное состояние. Миграция CumulativeMigration"));
        QCOMPARE(SchemaSnapshot::dump(db.service().database()), before);

        const QString error = QStringLiteral("there is already an index named ") + blocked;
        QList<LogCapture::Record> reported;
        // The same SQLite text may be logged from other places too, so only records written by
        // CumulativeMigration::up are counted, and there must be exactly one.
        for (const LogCapture::Record &record : logs.matching(error)) {
            if (record.function == QLatin1String("CumulativeMigration::up"))
                reported << record;
        }
        QCOMPARE(reported.size(), 1);
        if (critical) {
            QCOMPARE(reported[0].level, int(LogCritical));
            QVERIFY(reported[0].message.contains(QLatin1String("CumulativeMigration::up(")));
            // In the critical case the general database error line must be absent from the whole
            // log, so the failure is not reported in both forms.
            QVERIFY(logs.matching(QStringLiteral("status=error db-error=")).isEmpty());
        } else {
            QCOMPARE(reported[0].level, int(LogWarning));
            QVERIFY(reported[0].message.startsWith(QLatin1String("[DB] op=migrate status=error db-error=\"")));
        }

        // Dropping the table also drops its index, which frees the blocked name. It also removes
        // the blocker itself, which the exact table list below would not accept.
        QVERIFY(exec(db.service().database(), QStringLiteral("DROP TABLE blocker")));
        // The retry gets the full list of single steps as well, as in the second-start case, and
        // must end in the same state as an untroubled install.
        db.reopen(createMigrations(), createCumulativeMigration());
        db.migrate();
        QCOMPARE(SchemaSnapshot::tables(db.service().database()), schemaTables);
        QCOMPARE(SchemaSnapshot::recordedNames(db.service().database()), storedNames);
    }

    // Keys and defaults the entities rely on. Each row: statements that must
    // succeed, one that must succeed or fail as `probeOk` says, then a check.
    void tableRules_data()
    {
        // A check usually joins several columns into one string with ||, so one comparison covers
        // them all. In SQL a NULL operand makes the whole string NULL, so a missing default fails
        // the row instead of passing unseen.
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<bool>("probeOk");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");

        // Only the uuid is given. The three text defaults come first, and the five zeros are the
        // flags from is_closed to is_paid.
        QTest::newRow("order defaults")
            << QStringList{} << "INSERT INTO `order` (uuid) VALUES ('o1')" << true
            << "SELECT status || '|' || source || '|' || source_type || '|' || is_closed || is_shipped "
               "|| is_printed_predcheck || is_delivery || is_paid FROM `order`"
            << "created|local|self|00000";
        // The second insert replaces the whole row and does not merge into it: the count stays 1,
        // number becomes 7, status falls back from "given" to its default "created", and the
        // comment is lost.
        QTest::newRow("order rewritten under its uuid")
            << QStringList{"INSERT INTO `order` (uuid, status, comment) VALUES ('o1', 'given', 'first')"}
            << "INSERT INTO `order` (uuid, number) VALUES ('o1', '7')" << true
            << "SELECT COUNT(*) || '|' || number || '|' || status || '|' || IFNULL(comment, 'null') FROM `order`"
            << "1|7|created|null";
        // Read digit by digit: quantity is 1, the seven columns from menu_price to in_work are 0,
        // and the last 1 says that the write-off reason is NULL.
        QTest::newRow("receipt item defaults")
            << QStringList{} << "INSERT INTO receipt_item (uuid, receipt_uuid) VALUES ('i1', 'r1')" << true
            << "SELECT quantity || menu_price || price || min_price || recipe_price || total || is_writeoff "
               "|| in_work || (warehouse_writeoff_reason_uuid IS NULL) FROM receipt_item"
            << "100000001";
        // SQLite treats NULLs as distinct in a unique key, so rows that leave uuid out do not
        // replace or refuse each other, unlike two orders with one uuid.
        QTest::newRow("rows without uuid accumulate")
            << QStringList{"INSERT INTO receipt_fiscal (type) VALUES ('sell')"}
            << "INSERT INTO receipt_fiscal (type) VALUES ('sell')" << true
            << "SELECT COUNT(*) FROM receipt_fiscal" << "2";
        // The three flags up to is_steps default to 0, and is_replenishment_with_expense_bonus to
        // 1.
        QTest::newRow("discount flags")
            << QStringList{}
            << "INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type) "
               "VALUES (1, 'p', 'n', 5, 0, 'e', 'io', 'c')"
            << true
            << "SELECT is_active || is_default || is_steps || is_replenishment_with_expense_bonus FROM discount"
            << "0001";
        // Both rows carry uuid "d" and differ only in id, and both stay. Code that looks up a
        // discount by uuid cannot count on finding a single row.
        QTest::newRow("discount keyed by id, not uuid")
            << QStringList{"INSERT INTO discount (id, uuid, type, name, percent, sum, entity, entity_io_type, "
                           "calc_type) VALUES (1, 'd', 'p', 'n', 5, 0, 'e', 'io', 'c')"}
            << "INSERT INTO discount (id, uuid, type, name, percent, sum, entity, entity_io_type, calc_type) "
               "VALUES (2, 'd', 'p', 'n', 5, 0, 'e', 'io', 'c')"
            << true << "SELECT COUNT(*) FROM discount" << "2";
        QTest::newRow("promo image flags")
            << QStringList{} << "INSERT INTO promo_image (uuid, image) VALUES ('p1', 'img')" << true
            << "SELECT is_active || is_order_screen || is_queue FROM promo_image" << "111";
        QTest::newRow("raw task answer")
            << QStringList{}
            << "INSERT INTO kkt_task_raw (uuid, kkt_uuid, kkt_name, name, body, is_completed, created_at) "
               "VALUES ('t1', 'k', 'kkt', 'n', '{}', 0, 1)"
            << true << "SELECT answer FROM kkt_task_raw" << "{}";
        // A reason added with only an id and a name applies to write-offs (1) but not to receipt
        // items (0).
        QTest::newRow("write-off reason flags")
            << QStringList{} << "INSERT INTO warehouse_writeoff_reason (id, name) VALUES (1, 'n')" << true
            << "SELECT for_writeoff || for_receipt_item FROM warehouse_writeoff_reason" << "10";
        // The quoted '100' stays text. A column with integer affinity would have converted it, as
        // the next row shows for the shift.
        QTest::newRow("tap keeps text time")
            << QStringList{} << "INSERT INTO tap (id, name, created_at) VALUES (1, 't', '100')" << true
            << "SELECT typeof(created_at) FROM tap" << "text";
        // Here the same quoted '100' is stored as an integer, so times compare as numbers and not
        // character by character.
        QTest::newRow("shift closing time is integer")
            << QStringList{}
            << "INSERT INTO shift (uuid, type, number, created_at, closed_at) VALUES ('s', 'general', 1, 1, '100')"
            << true << "SELECT typeof(closed_at) FROM shift" << "integer";
        QTest::newRow("printer task needs status")
            << QStringList{}
            << "INSERT INTO printer_task (uuid, name, body, is_completed, created_at) VALUES ('p', 'n', 'b', 0, 1)"
            << false << "SELECT COUNT(*) FROM printer_task" << "0";
        // The opposite of the order table: a repeated key is refused, and the first row keeps its
        // code "c" where the probe carried "d".
        QTest::newRow("check log refuses a second request id")
            << QStringList{"INSERT INTO chz_logs (req_id, req_timestamp, code, is_sync) VALUES ('r', 't', 'c', 0)"}
            << "INSERT INTO chz_logs (req_id, req_timestamp, code, is_sync) VALUES ('r', 't', 'd', 0)" << false
            << "SELECT code FROM chz_logs" << "c";
        QTest::newRow("receipt needs its order")
            << QStringList{} << "INSERT INTO receipt (uuid) VALUES ('r')" << false
            << "SELECT COUNT(*) FROM receipt" << "0";
        // No order "o" was ever inserted, yet the receipt is accepted. Together with the row above
        // this shows the rule: order_uuid must be given, but is not checked against the order
        // table, while shift_uuid may stay NULL.
        QTest::newRow("receipt without shift")
            << QStringList{} << "INSERT INTO receipt (uuid, order_uuid) VALUES ('r', 'o')" << true
            << "SELECT COUNT(*) FROM receipt WHERE shift_uuid IS NULL" << "1";
        // One flag, is_male, is given and the insert is still refused, so at least one other
        // column has to be supplied by the writer.
        QTest::newRow("client needs its flags")
            << QStringList{} << "INSERT INTO client (uuid, is_male) VALUES ('c', 1)" << false
            << "SELECT COUNT(*) FROM client" << "0";
        QTest::newRow("table needs its shape")
            << QStringList{} << "INSERT INTO `table` (id, name, x, y, width, height, max_guests) "
                                "VALUES (1, 't', 0, 0, 1, 1, 4)"
            << false << "SELECT COUNT(*) FROM `table`" << "0";
        // The same uuid is journaled twice and both rows stay, numbered 1 and 2: a journal row is
        // identified by its id, not by its uuid.
        QTest::newRow("journal numbers its rows")
            << QStringList{"INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) VALUES ('a', 'e', 'order', '{}', 0)"}
            << "INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) VALUES ('a', 'e', 'order', '{}', 0)"
            << true << "SELECT group_concat(id) FROM sync" << "1,2";
    }
    void tableRules()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, probe);
        QFETCH(bool, probeOk);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        TestDatabase db;
        db.migrate();
        const QSqlDatabase sql = db.service().database();
        for (const QString &statement : std::as_const(setup))
            QVERIFY(exec(sql, statement));
        // Compared with probeOk and not just verified, so a probe that succeeds where it should be
        // refused fails the test too.
        QCOMPARE(exec(sql, probe), probeOk);
        // The check runs after a refused probe as well, to show that it left no row or kept the
        // earlier one. Counts are compared as text, so 0 matches "0".
        QCOMPARE(db.scalar(check).toString(), expected);
    }

    // The reset drops every table, older leftovers included, and the next run
    // builds the empty schema again.
    void dropSchemaThenRunBuildsItAgain()
    {
        TestDatabase db;
        db.migrate();
        const QSqlDatabase sql = db.service().database();
        QVERIFY(exec(sql, QStringLiteral("INSERT INTO `order` (uuid) VALUES ('o1')")));
        // Neither this table nor receipt_status is in schemaTables, so a reset that walked only
        // the current schema would leave both behind.
        QVERIFY(exec(sql, QStringLiteral("CREATE TABLE changes (x INTEGER)")));
        QVERIFY(exec(sql, QStringLiteral("CREATE TABLE receipt_status (x INTEGER)")));

        db.service().dropSchema();
        // The empty list covers the migrations table too. With the recorded names gone, the next
        // run has to treat the database as a fresh install.
        QCOMPARE(SchemaSnapshot::tables(sql), QStringList{});

        // Runs on the same open service, without a reopen: a reset must leave the connection
        // usable for building the schema again.
        db.migrate();
        QCOMPARE(SchemaSnapshot::tables(sql), schemaTables);
        QCOMPARE(SchemaSnapshot::recordedNames(sql), storedNames);
        // The order inserted before the reset must be gone, so the table was created anew and not
        // kept with its rows.
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM `order`").toInt(), 0);
    }
};

KV_TEST_GUILESS_MAIN(TestCumulativeMigration)
#include "tst_cumulativemigration.moc"
