#include "entities/receiptitemrows.h"
#include "entities/syncentityops.h"
#include "entityfixtures.h"
#include "repos/entityrepo.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/asyncsqlquery/sqlitestatement.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QMetaProperty>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

QString itemText(const ReceiptItem &record)
{
    return EntityFixtures::fieldsText(record);
}

// The first row of `select`, read straight into the members and by the
// generic walk (the meta-property writes), each over `start`.
QStringList bothReadings(const QString &select, const ReceiptItem &start = {})
{
    return AsyncSQLQuery::run([&] {
               SqliteStatement row(select, false);
               row.exec({});
               if (!row.atRow())
                   return QStringList();
               ReceiptItem direct = start;
               ReceiptItemRows::read(direct, row, ReceiptItemRows::columns(row.record()));
               ReceiptItem walked = start;
               using Ops = SyncEntityOps<SyncEntityV2>;
               Ops::fromSqlRow(walked, row, Ops::rowColumns(walked, row.record()));
               return QStringList{itemText(direct), itemText(walked)};
           })
        .result();
}

void run(TestDatabase &db, const QString &sql)
{
    QSqlQuery query(db.service().database());
    QVERIFY2(query.exec(sql), qPrintable(query.lastError().text() + QLatin1Char(' ') + sql));
}

} // namespace

// The settle reads an order's lines straight into their members: the same
// line the generic walk makes of the row, whatever the row holds.
class TestReceiptItemRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameLineAsTheWalk_data()
    {
        QTest::addColumn<QString>("row");
        const QString loose = QStringLiteral("(uuid, receipt_uuid, menu_id, price, quantity, in_work, comment, "
                                             "max_discount_percent, deleted_at, created_at, updated_at) VALUES ");
        QTest::newRow("all null") << loose + "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)";
        QTest::newRow("empty texts") << loose + "('', '', 0, 0, 0, 0, '', 0, 0, 0, 0)";
        QTest::newRow("kinds as written")
            << loose + "(7, 'r', '12', 2.7, '1.5', 'true', 5, '33', 1.7e9, 'later', X'3132')";
        QTest::newRow("negative and large")
            << loose + "('u', 'r', -4, -2.5, -0.0, 2, 'c', -1, 9223372036854775807, 4102444800123, -1)";
    }
    void sameLineAsTheWalk()
    {
        QFETCH(QString, row);
        TestDatabase db;
        db.migrate();
        // No declared types: every value keeps the kind it was written with.
        run(db, QStringLiteral("CREATE TABLE loose_item AS SELECT * FROM receipt_item WHERE 0"));
        run(db, QStringLiteral("INSERT INTO loose_item %1").arg(row));
        const QStringList read = bothReadings(QStringLiteral("SELECT * FROM loose_item"));
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0), read.at(1));
        // A row naming only some columns leaves the others as they were.
        const ReceiptItem filled = EntityFixtures::filledEntity<ReceiptItem>(QStringLiteral("f"));
        const QStringList partial =
            bothReadings(QStringLiteral("SELECT comment AS status, menu_id, 'x' AS other FROM loose_item"), filled);
        QCOMPARE(partial.at(0), partial.at(1));
    }

    // A line with every field set reads back whole.
    void filledLine()
    {
        TestDatabase db;
        db.migrate();
        const ReceiptItem written = EntityFixtures::filledEntity<ReceiptItem>(QStringLiteral("u-'1"));
        EntityRepo::insertAsGiven(written).waitForFinished();
        const QStringList read = bothReadings(QStringLiteral("SELECT * FROM receipt_item"));
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0), read.at(1));
        QCOMPARE(read.at(0), itemText(written));
    }
};

KV_TEST_GUILESS_MAIN(TestReceiptItemRows)
#include "tst_receiptitemrows.moc"
