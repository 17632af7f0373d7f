#include "futurewait.h"
#include "logcapture.h"
#include "services/syncdb/shared/synctables.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "shared/appexception.h"
#include "testdatabase.h"

#include <QJsonDocument>
#include <QTest>

namespace {

QJsonArray rows(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

} // namespace

class TestTablesUpdater : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;

    QVariant value(const QString &sql) const { return m_db->scalar(sql); }
    // Writes on a pool thread, as the synchronisation does.
    QString write(const QString &table, const QJsonArray &rows)
    {
        try {
            runOnPool([&] { TablesUpdater().updateTable(table, rows); });
        } catch (const AppException &e) {
            return e.text().isEmpty() ? QStringLiteral("failed") : e.text();
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
    }
    void cleanup() { m_db.reset(); }

    // The order tables keep a newer stored row (a tie goes to the incoming one,
    // a stored row without a time is never replaced); the other tables take the
    // incoming row whatever its time.
    void storedRowsAreKeptOrReplacedByTheTableRule_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("incoming");
        QTest::addColumn<QString>("expected");
        QTest::newRow("order older") << "order" << "100" << 99 << "stored";
        QTest::newRow("order tie") << "order" << "100" << 100 << "incoming";
        QTest::newRow("order newer") << "order" << "100" << 101 << "incoming";
        QTest::newRow("order stored without time") << "order" << "NULL" << 101 << "stored";
        QTest::newRow("hall older") << "hall" << "100" << 99 << "incoming";
    }
    void storedRowsAreKeptOrReplacedByTheTableRule()
    {
        QFETCH(QString, table);
        QFETCH(QString, stored);
        QFETCH(int, incoming);
        QFETCH(QString, expected);
        const QString name = table == QLatin1String("order") ? QStringLiteral("number") : QStringLiteral("name");
        QVERIFY(write(table, rows(R"([{"id": 1, "uuid": "u1", "number": "stored", "name": "stored"}])")).isEmpty());
        m_db->scalar(QStringLiteral("UPDATE `%1` SET updated_at = %2").arg(table, stored));
        const QJsonArray row{QJsonObject{{"id", 1}, {"uuid", "u1"}, {"number", "incoming"}, {"name", "incoming"},
                                         {"updated_at", incoming}}};
        QVERIFY(write(table, row).isEmpty());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT %1 FROM `%2`").arg(name, table)).toString(), expected);
    }

    // Values are stored as they came: text with quotes and percent signs, full
    // precision, whole numbers as integers, booleans as 1 and 0, and a column the
    // row does not carry as NULL.
    void valuesAreStoredExactly()
    {
        QVERIFY(write(QStringLiteral("receipt_item"),
                      rows(R"([{"uuid": "i1", "receipt_uuid": "r'1", "quantity": 1234.5678, "price": 5.0,
                                "comment": "O'Brien %1 100%", "in_work": true, "updated_at": 1}])"))
                    .isEmpty());
        QCOMPARE(value("SELECT quantity FROM receipt_item").toDouble(), 1234.5678);
        QCOMPARE(value("SELECT typeof(price) || price FROM receipt_item").toString(), QStringLiteral("integer5"));
        QCOMPARE(value("SELECT comment FROM receipt_item").toString(), QStringLiteral("O'Brien %1 100%"));
        QCOMPARE(value("SELECT receipt_uuid FROM receipt_item").toString(), QStringLiteral("r'1"));
        QCOMPARE(value("SELECT in_work FROM receipt_item").toInt(), 1);
        QVERIFY(value("SELECT status FROM receipt_item").isNull());
        QVERIFY(write(QStringLiteral("menu_category"), {}).isEmpty()); // nothing to write
    }

    // A row the database refuses undoes its whole table, is logged and reported.
    void aRefusedRowUndoesItsTable()
    {
        LogCapture log;
        const QString failure =
            write(QStringLiteral("hall"), rows(R"([{"id": 1, "uuid": "h1", "name": "Зал"}, {"id": 2, "uuid": "h2"},
                                                   {"id": 3, "uuid": "h3", "name": "Терраса"}])"));
        QVERIFY(!failure.isEmpty());
        QCOMPARE(value("SELECT COUNT(*) FROM hall").toInt(), 0);
        QCOMPARE(log.matching(QStringLiteral("[SYNCDB] op=updateTable status=error msg=")).size(), 1);
    }

    // Only the tables a terminal may send whole are written; a name that is not
    // one of them, or that the database lacks, writes nothing.
    void onlyReplicatedTablesAreWritten()
    {
        LogCapture log;
        QVERIFY(write(QStringLiteral("migrations"), rows(R"([{"name": "x"}])")).isEmpty());
        QVERIFY(write(QStringLiteral("sync"), rows(R"([{"uuid": "x"}])")).isEmpty());
        QCOMPARE(value("SELECT COUNT(*) FROM sync").toInt(), 0);
        QCOMPARE(log.matching(QStringLiteral("[SYNCDB] op=updateTable status=refused")).size(), 2);
        QCOMPARE(SyncTables::names(SyncTables::InitDbServed).size(), 52);
        QVERIFY(TablesUpdater::tableColumns(QStringLiteral("no_such_table")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTablesUpdater)
#include "tst_tablesupdater.moc"
