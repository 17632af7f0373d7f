/*
 * DeviceRepo reads and writes several device tables through the same functions, with the table
 * name and the column names passed in as text. The first case runs once for each table the repo
 * lists and follows rows through write, read, replace and remove. The second passes names and rows
 * that must be refused, then queries the database directly to see that nothing was dropped or
 * stored.
 */
#include "listmodelcase.h"
#include "repos/devicerepo.h"
#include "shared/textexception.h"
#include "testcaseregistry.h"

#include <QTest>

class TestDeviceRepo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("table");
        // The tables come from the repo itself, so one added there is tested without a change
        // here.
        for (const QString &table : DeviceRepo::tables())
            QTest::newRow(qPrintable(table)) << table;
    }
    // Every device table: written rows come back (deleted ones only by
    // uuid), a stored uuid is replaced, quotes are plain data.
    void roundTrip()
    {
        QFETCH(QString, table);
        TestDatabase db;
        db.migrate();
        // The second row has no "data" key: rows of one write may name different columns.
        const QList<QVariantMap> rows{
            {{"uuid", "d1"}, {"name", "Б 'кухня'"}, {"data", "{\"ip\":\"127.0.1.10\"}"}, {"terminal_user_id", 4}},
            {{"uuid", "d2"}, {"name", "А"}, {"terminal_user_id", 5}},
        };
        awaitFuture(DeviceRepo::write(table, rows));
        QList<QVariantMap> read = awaitFuture(DeviceRepo::rows(table));
        QCOMPARE(read.size(), 2);
        // Rows do not come back in the order written: d2, named "А", precedes d1, named "Б".
        QCOMPARE(read.at(0).value("uuid").toString(), QStringLiteral("d2"));
        QCOMPARE(read.at(1).value("name").toString(), QStringLiteral("Б 'кухня'"));
        QCOMPARE(read.at(1).value("data").toString(), QStringLiteral("{\"ip\":\"127.0.1.10\"}"));
        // The second argument narrows the read by terminal_user_id; 4 belongs to d1 alone.
        QCOMPARE(awaitFuture(DeviceRepo::rows(table, 4)).size(), 1);

        awaitFuture(DeviceRepo::write(table, {{{"uuid", "d2"}, {"name", "В"}, {"terminal_user_id", 5}}}));
        QCOMPARE(awaitFuture(DeviceRepo::row(table, "d2")).value("name").toString(), QStringLiteral("В"));
        // Still 2 rows: writing d2 again replaced it and added none.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(), 2);

        // Removal only marks the row. It disappears from rows(), yet row() still finds it with
        // deleted_at set.
        awaitFuture(DeviceRepo::remove(table, "d1"));
        QCOMPARE(awaitFuture(DeviceRepo::rows(table)).size(), 1);
        QVERIFY(awaitFuture(DeviceRepo::row(table, "d1")).value("deleted_at").toLongLong() > 0);
        // An unknown uuid gives an empty map, not a failure.
        QVERIFY(awaitFuture(DeviceRepo::row(table, "nope")).isEmpty());
    }

    // Only the six tables and their own columns are reached; a refused or
    // failed write stores nothing, not even the rows before the bad one.
    void refusesWhatIsNotADevice()
    {
        TestDatabase db;
        db.migrate();
        // This table exists in the schema but is not a device table, so existing is not enough to
        // be accepted.
        QVERIFY(failsWith<TextException>(DeviceRepo::rows(QStringLiteral("user_general"))));
        // The text starts with a valid table name; only a match of the whole name may pass.
        QVERIFY(failsWith<TextException>(DeviceRepo::rows(QStringLiteral("kkt; DROP TABLE kkt"))));
        QVERIFY(failsWith<TextException>(DeviceRepo::row(QStringLiteral("kkt WHERE 1; DROP TABLE kkt; --"), QStringLiteral("k"))));
        QVERIFY(failsWith<TextException>(DeviceRepo::remove(QStringLiteral("printer SET name = 'x'; --"), QStringLiteral("p"))));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN ('kkt', 'printer')")).toInt(), 2);
        // Here the SQL sits in a key, which would become a column name. SQL cannot bind names as
        // it does values, so they have to be checked before the statement is built. The good row
        // p1 is refused along with p2.
        QVERIFY(failsWith<TextException>(DeviceRepo::write(
            QStringLiteral("printer"),
            {{{"uuid", "p1"}, {"name", "ok"}},
             {{"uuid", "p2"}, {"name) VALUES ('x'); DROP TABLE printer; --", "x"}}})));
        QVERIFY(failsWith<TextException>(
            DeviceRepo::write(QStringLiteral("printer"), {{{"uuid", "p1"}, {"name", "ok"}}, {{"name", "no uuid"}}})));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM printer")).toInt(), 0);

        // A row the table itself refuses takes the rows before it back.
        QCOMPARE(execAll(db, {QStringLiteral("CREATE TRIGGER no_p2 BEFORE INSERT ON printer WHEN new.uuid = 'p2' "
                                             "BEGIN SELECT RAISE(ABORT, 'refused'); END")}),
                 QString());
        // Both rows have valid columns and a uuid, so it is the trigger that stops p2 during the
        // write. The count of 0 below shows that p1 was undone with it.
        QVERIFY(failureText(DeviceRepo::write(QStringLiteral("printer"),
                                              {{{"uuid", "p1"}, {"name", "ok"}}, {{"uuid", "p2"}, {"name", "bad"}}}))
                    .size() > 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM printer")).toInt(), 0);
    }
};

KV_TEST_GUILESS_MAIN(TestDeviceRepo)
#include "tst_devicerepo.moc"
