/*
 * Checks reading and writing of the config table through ENVRepo, in its blocking form and in the
 * form that returns a future. Each test gets its own migrated database, writes through the
 * repository and mostly looks at the result with a direct query, so a fault in reading cannot hide
 * one in writing. Failures must surface as DBException, from a future as well.
 */
#include "services/env/envrepo.h"
#include "testcaseregistry.h"
#include <QSqlQuery>
#include "shared/dbexception.h"
#include "futurewait.h"
#include "testdatabase.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTest>

class TestENVRepo : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;

    // Reads the table without ENVRepo, to show what was really stored.
    QString stored(const QString &key) const
    {
        return m_db->scalar(QStringLiteral("SELECT value FROM config WHERE key = ?"), {key}).toString();
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
    }
    void cleanup() { m_db.reset(); }

    void blockingWriteReplacesAndReads()
    {
        // A missing key reads as an empty string here, while the future form gives an invalid
        // QVariant.
        QCOMPARE(ENVRepo::selectENV(QStringLiteral("domain")), QString());
        // The number is stored as the text "0".
        ENVRepo::insertENV(QStringLiteral("last_update"), 0);
        QCOMPARE(stored(QStringLiteral("last_update")), QStringLiteral("0"));
        ENVRepo::insertENV(QStringLiteral("domain"), QStringLiteral("first"));
        // Taken in whole seconds just before the replacing write, which may fall in the same
        // second, hence >= below.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        ENVRepo::insertENV(QStringLiteral("domain"), QStringLiteral("second"));
        QCOMPARE(ENVRepo::selectENV(QStringLiteral("domain")), QStringLiteral("second"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM config WHERE key = 'domain'")).toInt(), 1);
        QVERIFY(m_db->scalar(QStringLiteral("SELECT updated_at FROM config WHERE key = 'domain'")).toLongLong()
                >= before);
    }

    void nullValueFails()
    {
        QVERIFY_THROWS_EXCEPTION(DBException, ENVRepo::insertENV(QStringLiteral("domain"), QVariant()));
    }

    // Keys and values with quotes are stored unchanged: they are bound, never spliced.
    void futureFormsKeepQuotedText()
    {
        const QString key = QStringLiteral("it's");
        // Spliced into a statement, the first quote would end the literal and the rest would run
        // as SQL.
        const QString value = QStringLiteral("a'); DROP TABLE config; --");
        ENVRepo::asyncInsertENV(key, value).waitForFinished();
        QCOMPARE(stored(key), value);
        QCOMPARE(ENVRepo::asyncSelectENV(key).result().toString(), value);
        QVERIFY(!ENVRepo::asyncSelectENV(QStringLiteral("absent")).result().isValid());
    }

    void futureInsertRendersObjects()
    {
        // An object is stored as compact JSON, while a string goes in as it is, spaces included.
        ENVRepo::asyncInsertENV(QStringLiteral("waiter-config"),
                                QJsonObject{{"host_ip", "10.0.0.1"}, {"port", 3000}})
            .waitForFinished();
        QCOMPARE(stored(QStringLiteral("waiter-config")), QStringLiteral(R"({"host_ip":"10.0.0.1","port":3000})"));
        const QString text = QStringLiteral(R"({ "spaced": true })");
        ENVRepo::asyncInsertENV(QStringLiteral("text"), text).waitForFinished();
        QCOMPARE(stored(QStringLiteral("text")), text);
    }

    void futureFailureCarriesDBException()
    {
        // Without the table both statements fail on the worker; waitForFinished() rethrows the
        // stored exception in the waiting thread.
        QSqlQuery(m_db->service().database()).exec(QStringLiteral("DROP TABLE config"));
        QVERIFY_THROWS_EXCEPTION(DBException, ENVRepo::asyncSelectENV(QStringLiteral("k")).waitForFinished());
        QVERIFY_THROWS_EXCEPTION(DBException,
                                 ENVRepo::asyncInsertENV(QStringLiteral("k"), 1).waitForFinished());
    }

    // On a pool thread the blocking forms use that thread's own connection.
    void blockingFormsOnAPoolThread()
    {
        // A Qt SQL connection may be used only from the thread that created it, so the pool thread
        // cannot borrow the test's own.
        runOnPool([] { ENVRepo::insertENV(QStringLiteral("currency"), QStringLiteral("₸")); });
        QCOMPARE(runOnPool([] { return ENVRepo::selectENV(QStringLiteral("currency")); }), QStringLiteral("₸"));
    }
};

KV_TEST_GUILESS_MAIN(TestENVRepo)
#include "tst_envrepo.moc"
