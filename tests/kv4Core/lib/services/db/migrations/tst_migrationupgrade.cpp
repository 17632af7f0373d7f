#include "failurenotifierspy.h"
#include "logcapture.h"
#include "olderschema.h"
#include "schemasnapshot.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include "shared/appexception.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <set>

namespace {

// Steps that make the next back-office synchronisation download everything.
const std::set<int> resettingSteps = {19, 20, 21, 25, 26, 29, 30, 34, 36, 39, 40, 42, 48, 49};

bool exec(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    const bool ok = query.exec(sql);
    if (!ok)
        qDebug() << "statement failed:" << query.lastError().text() << sql;
    return ok;
}

QStringList storedNames()
{
    QStringList names;
    for (const std::unique_ptr<IMigration> &step : createMigrations())
        names << step->name();
    return names;
}

// Databases as the versions whose lists ended at each step left them. Each
// is installed once, the way that version installed it; every case works on
// a copy of its own.
class OlderDatabases
{
public:
    std::unique_ptr<TestDatabase> at(int step)
    {
        QString &file = m_files[step];
        if (file.isEmpty()) {
            if (!m_dir)
                m_dir = std::make_unique<QTemporaryDir>();
            TestDatabase installed(OlderSchema::firstSteps(step), std::make_unique<OlderSchema>(step));
            installed.migrate();
            const QString copy = m_dir->filePath(QStringLiteral("step-%1.db").arg(step));
            if (!installed.checkpoint() || !QFile::copy(installed.path(), copy))
                QTest::qFail("cannot keep the installed database", __FILE__, __LINE__);
            file = copy;
        }
        return std::make_unique<TestDatabase>(file, OlderSchema::firstSteps(step), std::make_unique<OlderSchema>(step));
    }

private:
    // Made on first use, in the temporary folder the test chose.
    std::unique_ptr<QTemporaryDir> m_dir;
    QHash<int, QString> m_files;
};

// Starts the application's database service on the file, with the full list.
void upgrade(TestDatabase &db)
{
    db.reopen(createMigrations(), createCumulativeMigration());
    db.migrate();
}

// Runs the real step, then reports failure: whatever the step did must go.
class FailingStep : public IMigration
{
public:
    explicit FailingStep(std::unique_ptr<IMigration> step) : m_step(std::move(step)) {}
    QString name() const override { return m_step->name(); }
    bool up(const QSqlDatabase &db) override
    {
        m_step->up(db);
        return false;
    }
    bool down(const QSqlDatabase &db) override { return m_step->down(db); }

private:
    std::unique_ptr<IMigration> m_step;
};

// The full list with step `step` (1-based) made to fail after its statements.
MigrationList listFailingAt(int step)
{
    MigrationList list = createMigrations();
    list[size_t(step - 1)] = std::make_unique<FailingStep>(std::move(list[size_t(step - 1)]));
    return list;
}

QString failureText(const QString &stepName)
{
    return QStringLiteral("Неудалось привести базу данных в актуальное состояние. Миграция ") + stepName;
}

// Journal rows, fiscal tasks, orders, receipts and more, written in the shape
// the tables have at `step`.
void seedRows(const QSqlDatabase &db, int step)
{
    QStringList rows = {
        "INSERT INTO config (key, value) VALUES ('last_update', '123')",
        "INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) VALUES "
        "('s1', 'o1', 'order', '{\"status\":\"packaged\"}', 0), ('s2', 'o2', 'order', '{}', 1), "
        "('s3', 'o1', 'order', '{\"status\":\"given\"}', 0)",
        "INSERT INTO `order` (uuid, shift_uuid, number, status, comment, created_at) VALUES "
        "('o1', 'sh1', 12, 'packaged', 'first', 100), ('o2', 'sh1', 13, 'given', NULL, 101)",
        "INSERT INTO receipt (uuid, shift_uuid, order_uuid, total_amount, is_paid, created_at) VALUES "
        "('r1', 'sh1', 'o1', 500, 1, 100), ('r2', 'sh1', 'o2', 700, 0, 101)",
        "INSERT INTO receipt_item (uuid, receipt_uuid, price, quantity, total) VALUES ('i1', 'r1', 250, 2, 500)",
        "INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type) "
        "VALUES (1, 'percent', 'Staff', 10, 0, 'receipt', 'in', 'percent')",
    };
    if (step < 16)
        rows << "INSERT INTO kkt_task (uuid, timestamp, kkt_name, kkt_fiskalnumber, name, body, is_completed) "
                "VALUES ('t1', 1700, 'kkt', 'fn1', 'sell', '{}', 1), ('t2', 1701, 'kkt', 'fn1', 'refund', '{}', 0)";
    else if (step < 43)
        rows << "INSERT INTO kkt_task (uuid, kkt_uuid, kkt_name, name, body, is_completed, created_at) "
                "VALUES ('t1', 'k1', 'kkt', 'sell', '{}', 1, 1700), ('t2', 'k1', 'kkt', 'refund', '{}', 0, 1701)";
    if (step >= 37 && step < 44)
        rows << "INSERT INTO printer_task (uuid, name, body, is_completed, created_at) "
                "VALUES ('p1', 'bill', 'b', 1, 1), ('p2', 'bill', 'b', 0, 2), ('p3', 'bill', 'b', 2, 3)";
    for (const QString &row : std::as_const(rows))
        QVERIFY(exec(db, row));
}

QString scalar(TestDatabase &db, const QString &sql)
{
    return db.scalar(sql).toString();
}

// After the upgrade every row seeded at `step` is there with its values.
void checkRows(TestDatabase &db, int step)
{
    QCOMPARE(scalar(db, "SELECT group_concat(uuid || ':' || is_sync || ':' || body || ':' || "
                        "IFNULL(updated_by, 'null'), ';') FROM (SELECT * FROM sync ORDER BY id)"),
             QStringLiteral("s1:0:{\"status\":\"packaged\"}:null;s2:1:{}:null;s3:0:{\"status\":\"given\"}:null"));
    QCOMPARE(scalar(db, "SELECT group_concat(uuid || ':' || shift_uuid || ':' || number || ':' || status || ':' || "
                        "IFNULL(comment, 'null') || ':' || quote(table_uuid), ';') "
                        "FROM (SELECT * FROM `order` ORDER BY uuid)"),
             step < 34 ? QStringLiteral("o1:sh1:12:packaged:first:'';o2:sh1:13:given:null:''")
                       : QStringLiteral("o1:sh1:12:packaged:first:NULL;o2:sh1:13:given:null:NULL"));
    QCOMPARE(scalar(db, "SELECT group_concat(uuid || ':' || shift_uuid || ':' || order_uuid || ':' || total_amount "
                        "|| ':' || is_paid, ';') FROM (SELECT * FROM receipt ORDER BY uuid)"),
             QStringLiteral("r1:sh1:o1:500:1;r2:sh1:o2:700:0"));
    QCOMPARE(scalar(db, "SELECT uuid || ':' || receipt_uuid || ':' || price || ':' || quantity FROM receipt_item"),
             QStringLiteral("i1:r1:250:2"));
    QCOMPARE(scalar(db, "SELECT name || ':' || percent FROM discount WHERE id = 1"), QStringLiteral("Staff:10"));
    if (step < 43) {
        QCOMPARE(scalar(db, "SELECT group_concat(uuid || ':' || name || ':' || is_completed || ':' || kkt_name || ':' "
                            "|| quote(kkt_task_uuid), ';') FROM (SELECT * FROM kkt_task_raw ORDER BY uuid)"),
                 QStringLiteral("t1:sell:1:kkt:NULL;t2:refund:0:kkt:NULL"));
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM kkt_task"), QStringLiteral("0"));
    }
    if (step >= 37 && step < 44)
        QCOMPARE(scalar(db, "SELECT group_concat(uuid || ':' || status || ':' || attempts, ';') "
                            "FROM (SELECT * FROM printer_task ORDER BY uuid)"),
                 QStringLiteral("p1:done:1;p2:error:1;p3:error:1"));
    // A step after the seeded one that resets the last synchronisation time resets it.
    const bool reset = resettingSteps.upper_bound(step) != resettingSteps.cend();
    QCOMPARE(scalar(db, "SELECT value FROM config WHERE key = 'last_update'"),
             reset ? QStringLiteral("0") : QStringLiteral("123"));
}

struct FreshSchema
{
    SchemaSnapshot::Columns columns;
    SchemaSnapshot::Columns defaults;
    QMap<QString, QStringList> uniqueKeys;
};

} // namespace

class TestMigrationUpgrade : public QObject
{
    Q_OBJECT

    FreshSchema m_fresh;
    OlderDatabases m_older;
    QByteArray m_tempDir;

    // A database as a version whose list ended at `step` left it.
    std::unique_ptr<TestDatabase> databaseAtStep(int step) { return m_older.at(step); }

    void compareWithFresh(const QSqlDatabase &db)
    {
        QCOMPARE(SchemaSnapshot::tables(db), m_fresh.columns.keys());
        const SchemaSnapshot::Columns columns = SchemaSnapshot::columns(db);
        for (auto table = m_fresh.columns.cbegin(); table != m_fresh.columns.cend(); ++table)
            QCOMPARE(columns.value(table.key()), table.value());
        QCOMPARE(SchemaSnapshot::uniqueKeys(db), m_fresh.uniqueKeys);

        // Defaults that only an upgraded database carries: printer tasks stored
        // before their status existed, and fiscal tasks stored before their
        // register's uuid and creation time existed.
        SchemaSnapshot::Columns defaults = SchemaSnapshot::defaults(db);
        QCOMPARE(defaults["printer_task"].take("status"), QStringLiteral("'done'"));
        QCOMPARE(defaults["printer_task"].take("attempts"), QStringLiteral("1"));
        QCOMPARE(defaults["kkt_task_raw"].take("kkt_uuid"), QStringLiteral("''"));
        QCOMPARE(defaults["kkt_task_raw"].take("created_at"), QStringLiteral("0"));
        SchemaSnapshot::Columns expected = m_fresh.defaults;
        for (const char *column : {"status", "attempts"})
            expected["printer_task"].remove(QLatin1String(column));
        for (const char *column : {"kkt_uuid", "created_at"})
            expected["kkt_task_raw"].remove(QLatin1String(column));
        for (auto table = expected.cbegin(); table != expected.cend(); ++table)
            QCOMPARE(defaults.value(table.key()), table.value());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Each step's commit waits for the disk; what this test looks at is
        // what the steps leave, not what survives a power cut, so where the
        // machine has memory-backed storage its databases live there.
        m_tempDir = qgetenv("TMPDIR");
        // A container's /dev/shm may hold only some megabytes: used only with room to spare.
        const QStorageInfo shm(QStringLiteral("/dev/shm"));
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable() && shm.isValid() && shm.bytesAvailable() >= (qint64(1) << 30))
            qputenv("TMPDIR", "/dev/shm");
        // Every step writes debug lines; tests that look at them capture them.
        logHook.store([](const QString &, const char *, const char *, int, int) {});
        TestDatabase fresh;
        fresh.migrate();
        const QSqlDatabase db = fresh.service().database();
        m_fresh = {SchemaSnapshot::columns(db), SchemaSnapshot::defaults(db), SchemaSnapshot::uniqueKeys(db)};
        QCOMPARE(m_fresh.columns.size(), 74);
    }
    void cleanupTestCase()
    {
        logHook.store(nullptr);
        m_older = OlderDatabases();
        if (m_tempDir.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_tempDir);
    }

    // A database recorded up to any step ends with the tables and columns of a
    // fresh install and with every name recorded, in list order.
    void upgradeMatchesFreshInstall_data()
    {
        QTest::addColumn<int>("step");
        for (int step = 1; step <= 50; ++step)
            QTest::addRow("after step %d", step) << step;
    }
    void upgradeMatchesFreshInstall()
    {
        QFETCH(int, step);
        auto db = databaseAtStep(step);
        QCOMPARE(SchemaSnapshot::recordedNames(db->service().database()).size(), step);
        upgrade(*db);
        compareWithFresh(db->service().database());
        QCOMPARE(SchemaSnapshot::recordedNames(db->service().database()), storedNames());
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                            "AND name IN ('sync_is_sync_id', 'http_sync_is_sync_id', 'sync_record_state', "
                            "'http_sync_record_state', 'sync_state_record', 'http_sync_state_record', 'sync_uuid', "
                            "'http_sync_uuid')").toInt(), 8);

        const QStringList once = SchemaSnapshot::recordedNames(db->service().database());
        upgrade(*db);
        QCOMPARE(SchemaSnapshot::recordedNames(db->service().database()), once);
    }

    // The rows of the journal, the fiscal tasks, the orders and the receipts
    // come through the steps that rebuild or reshape their tables.
    void upgradeKeepsRows_data()
    {
        QTest::addColumn<int>("step");
        for (int next : {10, 16, 23, 34, 42, 43})
            QTest::addRow("before step %d", next) << next - 1;
    }
    void upgradeKeepsRows()
    {
        QFETCH(int, step);
        auto db = databaseAtStep(step);
        seedRows(db->service().database(), step);
        upgrade(*db);
        checkRows(*db, step);
        compareWithFresh(db->service().database());
    }

    // The REST queue's records whose call was sent before the upgrade are
    // kept apart from the calls; from then on marking a call sent keeps its
    // record too, and purging the sent calls leaves the records.
    void sentRecordsOutliveTheirCalls()
    {
        const int before = int(storedNames().indexOf(QStringLiteral("HttpSentRecordMigration")));
        QVERIFY(before > 0);
        auto db = databaseAtStep(before);
        const QSqlDatabase sql = db->service().database();
        QVERIFY(exec(sql, "INSERT INTO http_sync (uuid, entity_uuid, name, body, is_sync) VALUES "
                          "('h1', 'd-sent', 'warehouse_writeoff', '{}', 1), "
                          "('h2', 'd-unsent', 'warehouse_invoice', '{}', 0), "
                          "('h3', '', 'orders', '{}', 1), "
                          "('h4', 'd-later', 'warehouse_inventory', '{}', 0)"));
        upgrade(*db);
        const QString records = "SELECT group_concat(entity_uuid || ':' || name, ';') "
                                "FROM (SELECT * FROM http_sent_record ORDER BY entity_uuid)";
        QCOMPARE(scalar(*db, records), QStringLiteral("d-sent:warehouse_writeoff"));
        QVERIFY(exec(db->service().database(), "UPDATE http_sync SET is_sync = 1 WHERE uuid = 'h4'"));
        QVERIFY(exec(db->service().database(), "DELETE FROM http_sync WHERE is_sync = 1"));
        QCOMPARE(scalar(*db, records), QStringLiteral("d-later:warehouse_inventory;d-sent:warehouse_writeoff"));
        compareWithFresh(db->service().database());
    }

    // Lines stored before a line kept what the catalogue gave it take it from
    // the catalogue once: the limit of their position (none where the
    // position names none or is gone) and, for a reward of an n-plus-one
    // promotion, its rule; a line of any other discount is no reward.
    void pricedLinesTakeTheirCatalogueOnce()
    {
        const int before = int(storedNames().indexOf(QStringLiteral("ReceiptItemPricingMigration")));
        QVERIFY(before > 0);
        auto db = databaseAtStep(before);
        const QSqlDatabase sql = db->service().database();
        QVERIFY(exec(sql, "INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, sort_position, "
                          "created_at, updated_at, max_discount_percent) VALUES "
                          "(1, 'm1', 'a', 100, 0, 1, 0, 1, 1, 1, 20), (2, 'm2', 'b', 100, 0, 1, 0, 2, 1, 1, NULL)"));
        QVERIFY(exec(sql, "INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type) VALUES "
                          "(5, 'n_plus_one', 'p', 10000, 0, 'menu', 'in', 'percent'), "
                          "(7, 'n_plus_one', 's', 0, 300, 'menu', 'in', 'sum'), "
                          "(8, 'simple', 'x', 1000, 0, 'menu', 'in', 'percent')"));
        QVERIFY(exec(sql, "INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, discount_id, price, quantity, total) VALUES "
                          "('i1', 'r1', 1, NULL, 100, 1, 100), ('i2', 'r1', 2, 5, 100, 1, 100), "
                          "('i3', 'r1', 9, 7, 100, 1, 100), ('i4', 'r1', 1, 8, 100, 1, 100)"));
        upgrade(*db);
        QCOMPARE(scalar(*db, "SELECT group_concat(uuid || ':' || IFNULL(max_discount_percent, '-') || ':' || "
                             "IFNULL(reward_calc_type, '-') || ':' || IFNULL(reward_value, '-'), ';') "
                             "FROM (SELECT * FROM receipt_item ORDER BY uuid)"),
                 QStringLiteral("i1:20.0:-:-;i2:-:percent:10000;i3:-:sum:300;i4:20.0:-:-"));
        compareWithFresh(db->service().database());
    }

    // The journals' rows waiting behind a held row of their record before the
    // upgrade are marked so by it, in both journals; rows of other records,
    // rows before the held one and rows of a record whose held row is sent are
    // not. The rows waiting, unsent or held, are counted.
    void journalRowsAreMarkedAndCountedByTheUpgrade()
    {
        const int before = int(storedNames().indexOf(QStringLiteral("SyncBehindHeldMigration")));
        QVERIFY(before > 0);
        auto db = databaseAtStep(before);
        for (const char *table : {"sync", "http_sync"}) {
            QVERIFY(exec(db->service().database(),
                         QStringLiteral("INSERT INTO %1 (uuid, entity_uuid, name, body, is_sync) VALUES "
                                        "('a1', 'A', 'order', '{}', 0), ('a2', 'A', 'order', '{}', 3), "
                                        "('b1', 'B', 'order', '{}', 0), ('a3', 'A', 'order', '{}', 0), "
                                        "('a4', 'A', 'client', '{}', 0), ('c1', 'C', 'order', '{}', 1), "
                                        "('c2', 'C', 'order', '{}', 3), ('a5', 'A', 'order', '{}', 3), "
                                        "('a6', 'A', 'order', '{}', 1), ('c3', 'C', 'order', '{}', 0)")
                             .arg(QLatin1String(table))));
            QVERIFY(exec(db->service().database(),
                         QStringLiteral("UPDATE %1 SET is_sync = 1 WHERE uuid = 'c2'").arg(QLatin1String(table))));
        }
        upgrade(*db);
        for (const char *table : {"sync", "http_sync"}) {
            QCOMPARE(scalar(*db, QStringLiteral("SELECT group_concat(uuid, ',') FROM (SELECT uuid FROM %1 "
                                                "WHERE behind_held = 1 ORDER BY id)")
                                     .arg(QLatin1String(table))),
                     QStringLiteral("a3,a5,a6"));
            QCOMPARE(scalar(*db, QStringLiteral("SELECT waiting FROM journal_waiting WHERE journal = '%1'")
                                     .arg(QLatin1String(table))),
                     QStringLiteral("7"));
        }
        compareWithFresh(db->service().database());
    }

    // Whatever a step did before it failed is gone with it, its name is not
    // recorded, the user sees which step failed, and the next start succeeds.
    void failedStepChangesNothing_data()
    {
        QTest::addColumn<int>("step");
        for (int step = 2; step <= 50; ++step)
            QTest::addRow("step %d", step) << step;
    }
    void failedStepChangesNothing()
    {
        QFETCH(int, step);
        auto db = databaseAtStep(step - 1);
        seedRows(db->service().database(), step - 1);
        const QStringList before = SchemaSnapshot::dump(db->service().database());

        FailureNotifierSpy spy;
        db->reopen(listFailingAt(step), createCumulativeMigration());
        QVERIFY_THROWS_EXCEPTION(AppException, db->service().run());
        QCOMPARE(spy.title, QStringLiteral("Ошибка"));
        QCOMPARE(spy.text, failureText(storedNames()[step - 1]));
        QCOMPARE(SchemaSnapshot::dump(db->service().database()), before);

        upgrade(*db);
        checkRows(*db, step - 1);
        compareWithFresh(db->service().database());
    }

    // Steps that succeeded before the failing one stay applied and recorded;
    // the next start goes on from the failing step.
    void laterFailureKeepsEarlierSteps()
    {
        auto reference = databaseAtStep(19);
        const SchemaSnapshot::Columns at19 = SchemaSnapshot::columns(reference->service().database());
        reference.reset();

        auto db = databaseAtStep(9);
        seedRows(db->service().database(), 9);
        FailureNotifierSpy spy;
        db->reopen(listFailingAt(20), createCumulativeMigration());
        QVERIFY_THROWS_EXCEPTION(AppException, db->service().run());
        QCOMPARE(spy.text, failureText(QStringLiteral("BarcodeNomenclatureMigration")));
        QCOMPARE(SchemaSnapshot::recordedNames(db->service().database()), storedNames().mid(0, 19));
        QCOMPARE(SchemaSnapshot::columns(db->service().database()), at19);

        upgrade(*db);
        checkRows(*db, 9);
        compareWithFresh(db->service().database());
    }

    // A step that fails part-way through its own statements, after it has
    // copied, dropped or renamed tables, leaves the data as it was; once the
    // cause is gone the step runs again and succeeds.
    void partWayFailureIsRetried_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("sabotage");
        QTest::addColumn<QString>("repair");
        QTest::addColumn<QString>("errorLine");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("cause");

        const QString dbError = QStringLiteral("[DB] op=migrate status=error db-error=\"");
        const QString msgError = QStringLiteral("[DB] op=migrate status=error msg=\"");
        // A view on the rebuilt table makes the final rename fail after the drop.
        QTest::newRow("journal rebuild, at the rename")
            << 10 << "CREATE VIEW journal_view AS SELECT uuid FROM sync" << "DROP VIEW journal_view" << dbError
            << "UpdatedBySyncMigration::up" << "error in view journal_view";
        QTest::newRow("fiscal tasks, at the last drop")
            << 16 << "CREATE INDEX task_time ON kkt_task (timestamp)" << "DROP INDEX task_time" << dbError
            << "KktTaskMigration::up" << "error in index task_time after drop column";
        QTest::newRow("discount bonuses, at the sixth column")
            << 23 << "ALTER TABLE discount ADD COLUMN bonus_expired_days INTEGER"
            << "ALTER TABLE discount DROP COLUMN bonus_expired_days" << dbError << "DiscountBirhdayMigration::up" << "duplicate column name: bonus_expired_days";
        QTest::newRow("orders rebuild, at the rename")
            << 34 << "CREATE VIEW order_view AS SELECT uuid FROM `order`" << "DROP VIEW order_view" << msgError
            << "BookingTableMigration::up" << "error in view order_view";
        QTest::newRow("receipts rebuild, at the rename")
            << 42 << "CREATE VIEW receipt_view AS SELECT uuid FROM receipt" << "DROP VIEW receipt_view" << msgError
            << "ReceiptShiftUuidMigration::up" << "error in view receipt_view";
        QTest::newRow("fiscal task table, after its rename")
            << 43 << "ALTER TABLE kkt ADD COLUMN shift_state TEXT" << "ALTER TABLE kkt DROP COLUMN shift_state"
            << dbError << "RemoteTaskMigration::up" << "duplicate column name: shift_state";
    }
    void partWayFailureIsRetried()
    {
        QFETCH(int, step);
        QFETCH(QString, sabotage);
        QFETCH(QString, repair);
        QFETCH(QString, errorLine);
        QFETCH(QString, function);
        QFETCH(QString, cause);

        auto db = databaseAtStep(step - 1);
        seedRows(db->service().database(), step - 1);
        QVERIFY(exec(db->service().database(), sabotage));
        const QStringList before = SchemaSnapshot::dump(db->service().database());

        FailureNotifierSpy spy;
        LogCapture logs;
        db->reopen(createMigrations(), createCumulativeMigration());
        QVERIFY_THROWS_EXCEPTION(AppException, db->service().run());
        QCOMPARE(spy.text, failureText(storedNames()[step - 1]));
        QCOMPARE(SchemaSnapshot::dump(db->service().database()), before);
        const auto errors = logs.matching(errorLine);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].function, function);
        QCOMPARE(errors[0].level, int(LogWarning));
        QVERIFY2(errors[0].message.contains(cause), qPrintable(errors[0].message));

        QVERIFY(exec(db->service().database(), repair));
        upgrade(*db);
        checkRows(*db, step - 1);
        compareWithFresh(db->service().database());
    }

    // Step 7 shares its stored name with step 5. A database that ran step 5
    // alone gains step 7's columns, even when some of them are already there.
    void menuColumnsOfTheSharedName_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::newRow("none present") << QStringList{};
        QTest::newRow("two present") << QStringList{"favorite_by", "stopped_at"};
        QTest::newRow("all present") << QStringList{"favorite_by", "favorite_at", "stopped_by", "stopped_at"};
    }
    void menuColumnsOfTheSharedName()
    {
        QFETCH(QStringList, present);
        auto db = databaseAtStep(6);
        for (const QString &column : std::as_const(present))
            QVERIFY(exec(db->service().database(), QStringLiteral("ALTER TABLE menu ADD COLUMN %1 INTEGER").arg(column)));
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM migrations WHERE name = 'MenuFavoriteMigration'").toInt(), 1);

        LogCapture logs;
        upgrade(*db);
        compareWithFresh(db->service().database());
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM migrations WHERE name = 'MenuFavoriteMigration'").toInt(), 2);
        const auto start = logs.matching(QStringLiteral("[DB] op=migrate msg=MenuStoppedFavoriteFields:up start"));
        QCOMPARE(start.size(), 1);
        QCOMPARE(start[0].function, QStringLiteral("MenuStoppedFavoriteFields::up"));
    }

    // Recorded names count only when they match exactly.
    void recordedNamesMatchExactly()
    {
        auto db = databaseAtStep(46);
        QVERIFY(exec(db->service().database(), QStringLiteral("INSERT INTO migrations (name) VALUES "
                                                              "('MenuIsAgeRestrictedMigration'), "
                                                              "('menucheckadultmigration')")));
        QVERIFY(db->scalar("SELECT COUNT(*) FROM pragma_table_info('menu') WHERE name = 'is_age_restricted'")
                    .toInt() == 0);
        upgrade(*db);
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM pragma_table_info('menu') WHERE name = 'is_age_restricted'")
                     .toInt(), 1);
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM migrations WHERE name = 'MenuCheckAdultMigration'").toInt(), 1);
    }

    // Which steps reset the time of the last back-office synchronisation.
    void lastUpdateReset_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("resets");
        for (int step = 2; step <= 50; ++step)
            QTest::addRow("step %d", step) << step << (resettingSteps.count(step) > 0);
    }
    void lastUpdateReset()
    {
        QFETCH(int, step);
        QFETCH(bool, resets);
        auto db = databaseAtStep(step - 1);
        QVERIFY(exec(db->service().database(), QStringLiteral("INSERT INTO config (key, value) VALUES ('last_update', '123')")));
        db->reopen(OlderSchema::firstSteps(step), createCumulativeMigration());
        db->migrate();
        QCOMPARE(SchemaSnapshot::recordedNames(db->service().database()).size(), step);
        QCOMPARE(db->scalar("SELECT value FROM config WHERE key = 'last_update'").toString(),
                 resets ? QStringLiteral("0") : QStringLiteral("123"));
    }

    // The clean-up step adds the discount uuid only where it is missing, and
    // only then asks for a full synchronisation.
    void cleanupRepairsMissingDiscountUuid()
    {
        auto db = databaseAtStep(40);
        QVERIFY(exec(db->service().database(), QStringLiteral("INSERT INTO config (key, value) VALUES ('last_update', '123')")));
        QVERIFY(exec(db->service().database(), QStringLiteral("ALTER TABLE discount DROP COLUMN uuid")));
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'mqtt_sync'").toInt(), 1);

        LogCapture logs;
        db->reopen(OlderSchema::firstSteps(41), createCumulativeMigration());
        db->migrate();
        const auto repair = logs.matching(QStringLiteral("[DB] op=migrate msg=SchemaCleanupMigration repair=discount.uuid"));
        QCOMPARE(repair.size(), 1);
        QCOMPARE(repair[0].level, int(LogWarning));
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM pragma_table_info('discount') WHERE name = 'uuid'").toInt(), 1);
        QCOMPARE(db->scalar("SELECT value FROM config WHERE key = 'last_update'").toString(), QStringLiteral("0"));
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'mqtt_sync'").toInt(), 0);
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM pragma_table_info('menu') WHERE name = 'is_mod'").toInt(), 0);
    }

    // Log lines carry the step's tag, its class and its own source file.
    void stepLogLines_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("className");
        QTest::newRow("stored name") << 2 << "AcquiringMigration" << "AcquiringMigration";
        QTest::newRow("class name of the shared name") << 7 << "MenuStoppedFavoriteFields" << "MenuStoppedFavoriteFields";
        QTest::newRow("order screen") << 11 << "OrderScreenMigration" << "OrderScreenAppMigration";
        QTest::newRow("replenishment") << 31 << "DiscountReplenishmentWithExpenseMigration"
                                       << "DiscountReplenishmenWithExpenseMigration";
        QTest::newRow("age check logs") << 45 << "MaxAgeCheckMigration" << "MaxLogsMigration";
        QTest::newRow("adult menu") << 47 << "MenuCheckAdultMigration" << "MenuIsAgeRestrictedMigration";
    }
    void stepLogLines()
    {
        QFETCH(int, step);
        QFETCH(QString, tag);
        QFETCH(QString, className);
        auto db = databaseAtStep(step - 1);
        LogCapture logs;
        db->reopen(OlderSchema::firstSteps(step), createCumulativeMigration());
        db->migrate();
        for (const char *event : {"start", "end"}) {
            const auto lines = logs.matching(QStringLiteral("[DB] op=migrate msg=%1:up %2").arg(tag, QLatin1String(event)));
            QCOMPARE(lines.size(), 1);
            QCOMPARE(lines[0].message, QStringLiteral("[DB] op=migrate msg=%1:up %2").arg(tag, QLatin1String(event)));
            QCOMPARE(lines[0].level, int(LogDebug));
            QCOMPARE(lines[0].function, className + QStringLiteral("::up"));
            QCOMPARE(lines[0].file, className.toLower() + QStringLiteral(".cpp"));
        }
    }
};

KV_TEST_GUILESS_MAIN(TestMigrationUpgrade)
#include "tst_migrationupgrade.moc"
