/*
 * Runs the same SQL through two paths, execSync on Qt's driver and execEachSync or SqliteStatement
 * bound directly, and requires equal results. Values are compared twice, first by how the database
 * stored them and then by what each path reads back. For failures, errorOf turns the thrown
 * DBException back into its QSqlError so that the fields can be compared one by one. The last
 * tests cover what such a comparison cannot show: reusing a prepared statement inside a
 * transaction, and the text of placeholder lists.
 */
#include "logcapture.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/asyncsqlquery/sqlitestatement.h"
#include "shared/dbexception.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUuid>

#include <functional>

namespace {

// What a failed statement threw.
QSqlError errorOf(const std::function<void()> &statement)
{
    try {
        statement();
    } catch (const DBException &e) {
        return e.error();
    }
    // A statement that succeeds yields a default QSqlError, which is not valid. Callers have to
    // check isValid before comparing, or two successes would look like two equal failures.
    return {};
}

// The stored form of the row: SQLite's own type name and literal of the value.
QStringList storedForm(const TestDatabase &db, qlonglong id)
{
    // typeof and quote let SQLite itself describe the value, so a conversion on reading cannot
    // hide a difference: an integer 3 gives integer and 3, a double 3.0 gives real and 3.0.
    return {db.scalar(QStringLiteral("SELECT typeof(v) FROM t WHERE id = ?"), {id}).toString(),
            db.scalar(QStringLiteral("SELECT quote(v) FROM t WHERE id = ?"), {id}).toString()};
}

} // namespace

// The statement bound straight on the SQLite connection must store and read
// every value exactly as Qt's driver does, and fail with the driver's errors:
// the two are compared side by side on the same database.
class TestSqliteStatement : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

private Q_SLOTS:
    // QtTest calls this before every data row as well, so ids 1 and 2 and the key 'taken' are free
    // each time.
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        // Column v has no declared type, so SQLite keeps what is bound; an INTEGER column would
        // turn the text '3' into a number and mask a difference.
        m_db->scalar(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v)"));
        m_db->scalar(QStringLiteral("CREATE TABLE u (k TEXT PRIMARY KEY, n INTEGER NOT NULL)"));
    }
    void cleanup() { m_db.reset(); }

    void valuesAsQtBindsAndReadsThem_data()
    {
        QTest::addColumn<QVariant>("value");
        const QDateTime moment(QDate(2026, 3, 8), QTime(9, 5, 7, 42), Qt::UTC);
        QTest::newRow("invalid variant") << QVariant();
        QTest::newRow("null text") << QVariant(QString());
        QTest::newRow("empty text") << QVariant(QStringLiteral(""));
        QTest::newRow("text") << QVariant(QStringLiteral("Чай с лимоном, 0,5 л ✓"));
        QTest::newRow("int") << QVariant(-42);
        QTest::newRow("zero int") << QVariant(0);
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        // This is 2^53 + 1: a trip through double would give 9007199254740992.
        QTest::newRow("long long") << QVariant(qlonglong(9007199254740993LL));
        QTest::newRow("unsigned int") << QVariant(4000000000U);
        // Above 9223372036854775807, the largest integer SQLite can store; the test asks only that
        // both paths treat it alike.
        QTest::newRow("unsigned long long") << QVariant(qulonglong(18000000000000000000ULL));
        QTest::newRow("double") << QVariant(0.1 + 0.2);
        QTest::newRow("whole double") << QVariant(3.0);
        // The explicit length keeps the bytes after the embedded zero, which would otherwise end
        // the array after "a".
        QTest::newRow("bytes") << QVariant(QByteArray("a\0b\xff", 4));
        QTest::newRow("empty bytes") << QVariant(QByteArray(""));
        QTest::newRow("null bytes") << QVariant(QByteArray());
        QTest::newRow("date-time") << QVariant(moment);
        QTest::newRow("invalid date-time") << QVariant(QDateTime());
        QTest::newRow("date") << QVariant(moment.date());
        QTest::newRow("null date") << QVariant(QDate());
        QTest::newRow("time") << QVariant(moment.time());
        QTest::newRow("invalid time") << QVariant(QTime());
        QTest::newRow("uuid") << QVariant(QUuid(QStringLiteral("{0b8e2a3c-6d1f-4e5a-9c7b-1a2b3c4d5e6f}")));
        QTest::newRow("null uuid") << QVariant(QUuid());
    }
    void valuesAsQtBindsAndReadsThem()
    {
        QFETCH(QVariant, value);
        AsyncSQLQuery::execSync(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), false, {1, value});
        AsyncSQLQuery::execEachSync(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), false, {{2, value}});
        QCOMPARE(storedForm(*m_db, 2), storedForm(*m_db, 1));

        // Read back through both: the same variant, type and value.
        QSqlQuery qt = AsyncSQLQuery::execSync(QStringLiteral("SELECT v, id FROM t ORDER BY id"), false);
        SqliteStatement direct(QStringLiteral("SELECT v, id FROM t ORDER BY id"), false);
        direct.exec({});
        int rows = 0;
        // exec leaves the direct statement on its first row, while a QSqlQuery starts before its
        // first. So qt advances in the condition and direct after the body, which keeps both on
        // the same row.
        for (; qt.next(); direct.next(), ++rows) {
            QVERIFY(direct.atRow());
            QCOMPARE(direct.value(0).metaType(), qt.value(0).metaType());
            QCOMPARE(direct.value(0).isNull(), qt.value(0).isNull());
            QCOMPARE(direct.value(0), qt.value(0));
            QCOMPARE(direct.value(1), qt.value(1));
        }
        QVERIFY(!direct.atRow());
        // Without this count, two empty results would pass the loop unseen.
        QCOMPARE(rows, 2);
        QCOMPARE(direct.record().fieldName(0), qt.record().fieldName(0));
        QCOMPARE(direct.columnCount(), 2);
    }

    // A refused or malformed statement fails with the error Qt's driver gives
    // for it, and writes the one failure record every statement writes.
    void failuresAsQtReportsThem_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("inRecord");
        QTest::newRow("syntax") << "INSERT INTO u (k, n) VALUE (?, ?)" << QVariantList{"a", 1} << "prepared=false";
        QTest::newRow("no such table") << "INSERT INTO nope (k) VALUES (?)" << QVariantList{"a"} << "no such table";
        QTest::newRow("duplicate key") << "INSERT INTO u (k, n) VALUES (?, ?)" << QVariantList{"taken", 1}
                                       << "UNIQUE constraint failed";
        QTest::newRow("not null") << "INSERT INTO u (k, n) VALUES (?, ?)" << QVariantList{"b", QVariant()}
                                  << "NOT NULL constraint failed";
        QTest::newRow("too few values") << "INSERT INTO u (k, n) VALUES (?, ?)" << QVariantList{"c"}
                                        << "Parameter count mismatch";
        QTest::newRow("too many values") << "INSERT INTO u (k, n) VALUES (?, ?)" << QVariantList{"c", 1, 2}
                                         << "Parameter count mismatch";
        // If the trailing DELETE ran, 'taken' would be gone and the count of 1 that ends the test
        // would fail.
        QTest::newRow("two statements") << "INSERT INTO u (k, n) VALUES (?, ?); DELETE FROM u"
                                        << QVariantList{"d", 1} << "multiple statements";
    }
    void failuresAsQtReportsThem()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        QFETCH(QString, inRecord);
        AsyncSQLQuery::execSync(QStringLiteral("INSERT INTO u (k, n) VALUES ('taken', 0)"), false);
        // The driver's failure comes before LogCapture exists, so the single record counted below
        // is the direct path's own.
        const QSqlError qt = errorOf([&] { AsyncSQLQuery::execSync(sql, false, values); });
        LogCapture log;
        const QSqlError direct = errorOf([&] { AsyncSQLQuery::execEachSync(sql, false, {values}); });
        QVERIFY(qt.isValid());
        QCOMPARE(direct.type(), qt.type());
        QCOMPARE(direct.driverText(), qt.driverText());
        QCOMPARE(direct.databaseText(), qt.databaseText());
        QCOMPARE(direct.nativeErrorCode(), qt.nativeErrorCode());
        QCOMPARE(DBException(direct).text(), DBException(qt).text());
        const QList<LogCapture::Record> records = log.records();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().function, QStringLiteral("`anonymous-namespace'::logSqlFailure"));
        QVERIFY2(records.first().message.contains(inRecord), qPrintable(records.first().message));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM u")), QVariant(1));
    }

    // One prepared statement runs again and again with fresh values, and it
    // works inside the connection's own transaction: what it wrote is undone
    // with the transaction, and a read sees the transaction's own rows.
    void runsAgainInsideTheConnectionsTransaction()
    {
        AsyncSQLQuery::execSync(QStringLiteral("BEGIN"), false);
        SqliteStatement insert(QStringLiteral("INSERT INTO u (k, n) VALUES (?, ?)"), false);
        for (int n = 1; n <= 3; ++n)
            insert.exec({QStringLiteral("k%1").arg(n), n});
        // In SQLite a duplicate key undoes only this insert; the transaction stays open, and the
        // same statement must accept k4 right after.
        QVERIFY_THROWS_EXCEPTION(DBException, insert.exec({QStringLiteral("k1"), 9}));
        insert.exec({QStringLiteral("k4"), 4});

        SqliteStatement select(QStringLiteral("SELECT n FROM u WHERE k IN (?,?) ORDER BY n"), false);
        for (int round = 0; round < 2; ++round) {
            QList<qlonglong> seen;
            // The keys are bound as k4, k2, but ORDER BY n gives 2, 4. The second round runs the
            // same statement again and must start from the first row.
            for (select.exec({QStringLiteral("k4"), QStringLiteral("k2")}); select.atRow(); select.next())
                seen << select.value(0).toLongLong();
            QCOMPARE(seen, QList<qlonglong>({2, 4}));
        }
        // The statements let go of their reads: the transaction ends.
        AsyncSQLQuery::execSync(QStringLiteral("ROLLBACK"), false);
        // k1 to k4 were written inside the transaction, so a count of 0 shows that the direct
        // inserts took part in it.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM u")), QVariant(0));
    }

    // n marks are joined by n - 1 commas, the form used in the IN list above; zero gives an empty
    // text.
    void placeholders()
    {
        QCOMPARE(SqliteStatement::placeholders(0), QString());
        QCOMPARE(SqliteStatement::placeholders(1), QStringLiteral("?"));
        QCOMPARE(SqliteStatement::placeholders(3), QStringLiteral("?,?,?"));
    }
};

KV_TEST_GUILESS_MAIN(TestSqliteStatement)
#include "tst_sqlitestatement.moc"
