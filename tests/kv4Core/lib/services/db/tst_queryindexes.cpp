// The read indexes of the point database: created after the migrations on a
// fresh file and on an older one, kept across starts, never recorded as a
// migration, and passed over for a table the database does not have.

#include "logcapture.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include "services/db/migrations/migrationsql.h"
#include "services/db/queryindexes.h"

#include <QSqlQuery>
#include <QTest>

namespace {

const QStringList listed = {"idx_hall_uuid",
                            "idx_menu_group_rule_menu_uuid",
                            "idx_nomenclature_id",
                            "idx_order_shift_uuid_created_at",
                            "idx_receipt_item_menu_id",
                            "idx_receipt_item_receipt_uuid",
                            "idx_receipt_item_recipe_change_item_uuid",
                            "idx_receipt_order_uuid",
                            "idx_recipe_id",
                            "idx_table_uuid"};

// The names of the indexes we created (not SQLite's own), sorted.
QStringList ourIndexes()
{
    QSqlQuery query(QSqlDatabase::database());
    query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx\\_%' ESCAPE '\\' "
                              "ORDER BY name"));
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

// A schema of one table of the list and one of its own, without the rest.
class SmallSchema : public IMigration
{
public:
    QString name() const override { return QStringLiteral("CumulativeMigration"); }
    bool up(const QSqlDatabase &db) override
    {
        return execStatements(db,
                              {QStringLiteral("CREATE TABLE IF NOT EXISTS migrations (id INTEGER PRIMARY KEY "
                                              "AUTOINCREMENT, name TEXT NOT NULL)"),
                               QStringLiteral("CREATE TABLE hall (id INTEGER, uuid TEXT, name TEXT)")},
                              name());
    }
    bool down(const QSqlDatabase &) override { return true; }
};

} // namespace

class TestQueryIndexes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A fresh file, a second start and an older file that lost one: every
    // listed index stands afterwards, and the record of migrations does not
    // mention them.
    void everyIndexStandsAfterEachStart()
    {
        TestDatabase db;
        db.migrate();
        QCOMPARE(ourIndexes(), listed);
        const QVariant recorded = db.scalar(QStringLiteral("SELECT count(*) FROM migrations"));

        db.scalar(QStringLiteral("DROP INDEX idx_receipt_order_uuid"));
        db.reopen(createMigrations(), createCumulativeMigration());
        db.migrate();
        QCOMPARE(ourIndexes(), listed);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM migrations")), recorded);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM migrations WHERE name LIKE 'idx%'")), QVariant(0));
        QCOMPARE(QueryIndexes::ensure(db.service().database()), int(listed.size()));
    }

    // The indexes hold the rows they cover: the planner finds an order's
    // receipts through its index.
    void lookUpsUseTheirIndexes()
    {
        TestDatabase db;
        db.migrate();
        QSqlQuery plan(QSqlDatabase::database());
        plan.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM receipt WHERE order_uuid = 'o'"));
        QVERIFY(plan.next());
        QVERIFY2(plan.value(3).toString().contains(QStringLiteral("USING INDEX idx_receipt_order_uuid")),
                 qPrintable(plan.value(3).toString()));
    }

    // A database without most of the listed tables: those it has get their
    // index, the others are passed over without a word.
    void missingTablesArePassedOver()
    {
        TestDatabase db(MigrationList{}, std::make_unique<SmallSchema>());
        LogCapture log;
        db.migrate();
        QCOMPARE(ourIndexes(), QStringList{"idx_hall_uuid"});
        QVERIFY(log.matching(QStringLiteral("op=index")).isEmpty());
    }
};

KV_TEST_GUILESS_MAIN(TestQueryIndexes)
#include "tst_queryindexes.moc"
