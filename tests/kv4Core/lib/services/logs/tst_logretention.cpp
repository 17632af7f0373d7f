#include "services/logs/initlogmigration.h"
#include "services/logs/logpushindexmigration.h"
#include "services/logs/logretention.h"
#include "services/logs/logwriter.h"
#include "shared/logmessage.h"
#include "shared/threadconnectionregistry.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Row
{
    int level = 0;
    int isSync = 0;
    int ageDays = 0;
};

// A logs database of its own, made with the logs migrations, on a connection
// of this thread.
class LogsFile
{
public:
    LogsFile()
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        m_db.setDatabaseName(m_dir.filePath(QStringLiteral("logs.db")));
        m_db.open();
        InitLogMigration().up(m_db);
        LogPushIndexMigration().up(m_db);
    }
    ~LogsFile()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    }

    const QSqlDatabase &db() const { return m_db; }

    // Appends `count` rows alike; ids follow the order of the calls.
    void add(const Row &row, int count = 1)
    {
        QSqlQuery query(m_db);
        query.exec(QStringLiteral("BEGIN"));
        query.prepare(QStringLiteral("INSERT INTO logs (level, file, line, function, message, created_at, is_sync) "
                                     "VALUES (?, 'f', 1, 'fn', 'm', ?, ?)"));
        const qint64 createdAt = QDateTime::currentSecsSinceEpoch() - qint64(row.ageDays) * 86400;
        for (int i = 0; i < count; ++i) {
            query.addBindValue(row.level);
            query.addBindValue(createdAt);
            query.addBindValue(row.isSync);
            query.exec();
        }
        QSqlQuery(m_db).exec(QStringLiteral("COMMIT"));
    }

    qint64 scalar(const QString &sql) const
    {
        QSqlQuery query(m_db);
        return query.exec(sql) && query.next() ? query.value(0).toLongLong() : -1;
    }

private:
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
};

qint64 logsScalar(const QString &sql)
{
    QSqlQuery query(ThreadConnectionRegistry::instance()->logDatabase());
    return query.exec(sql) && query.next() ? query.value(0).toLongLong() : -1;
}

} // namespace

class TestLogRetention : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // After `log_days` the records that will never be pushed (below the push
    // level) and those already sent go; unsent records of the push level and
    // up stay whatever their age.
    void ageRules_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("isSync");
        QTest::addColumn<int>("ageDays");
        QTest::addColumn<bool>("kept");
        QTest::newRow("old sent warning") << 2 << 1 << 40 << false;
        QTest::newRow("old sent critical") << 3 << 1 << 31 << false;
        QTest::newRow("old unsent debug") << 0 << 0 << 40 << false;
        QTest::newRow("old unsent info") << 1 << 0 << 40 << false;
        QTest::newRow("old unsent warning") << 2 << 0 << 400 << true;
        QTest::newRow("old unsent critical") << 3 << 0 << 40 << true;
        QTest::newRow("young sent") << 3 << 1 << 5 << true;
        QTest::newRow("young unsent debug") << 0 << 0 << 29 << true;
    }
    void ageRules()
    {
        QFETCH(int, level);
        QFETCH(int, isSync);
        QFETCH(int, ageDays);
        QFETCH(bool, kept);
        LogsFile logs;
        logs.add({level, isSync, ageDays}, 3);
        logs.add({LogCritical, 0, 0});
        QCOMPARE(LogRetention::prune(logs.db(), 30, LogWarning, LogRetention::DefaultMaxRows), kept ? 0 : 3);
        QCOMPARE(logs.scalar(QStringLiteral("SELECT COUNT(*) FROM logs")), kept ? 4 : 1);
    }

    // Past the row limit the oldest rows go, first those sent or below the
    // push level, the unsent ones of the push level and up only when nothing
    // else is left; what stays leaves room for the records that follow.
    void capLetsTheOldestGoUnsentLast()
    {
        LogsFile logs;
        logs.add({LogWarning, 0, 1}, 100);  // ids 1-100: unsent, to be pushed
        logs.add({LogDebug, 0, 1}, 300);    // 101-400: never pushed
        logs.add({LogCritical, 1, 1}, 100); // 401-500: sent
        logs.add({LogCritical, 0, 1}, 100); // 501-600: unsent, to be pushed
        QCOMPARE(LogRetention::trimTarget(400), 380);
        QCOMPARE(LogRetention::prune(logs.db(), 30, LogWarning, 400), 220);
        QCOMPARE(logs.scalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE is_sync = 0 AND level >= 2")), 200);
        QCOMPARE(logs.scalar(QStringLiteral("SELECT MIN(id) FROM logs WHERE level = 0")), 321);
        QCOMPARE(logs.scalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE is_sync = 1")), 100);

        // Within the limit nothing goes.
        QCOMPARE(LogRetention::prune(logs.db(), 30, LogWarning, 400), 0);

        QCOMPARE(LogRetention::prune(logs.db(), 30, LogWarning, 150), 380 - 143);
        QCOMPARE(logs.scalar(QStringLiteral("SELECT COUNT(*) FROM logs")), 143);
        QCOMPARE(logs.scalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE is_sync = 1 OR level < 2")), 0);
        QCOMPARE(logs.scalar(QStringLiteral("SELECT MIN(id) FROM logs")), 58);
        QCOMPARE(logs.scalar(QStringLiteral("SELECT MAX(id) FROM logs")), 600);
    }

    // The writer keeps the table within its limit as it stores, however many
    // records come; the unsent records of the push level stay.
    void writerKeepsTheTableWithinItsLimit()
    {
        QTemporaryDir dir;
        LogWriter writer;
        writer.start(dir.filePath(QStringLiteral("logs.db")));
        writer.setRowLimit(1000);
        writer.setKeepLevel(LogWarning);
        for (int i = 0; i < 100; ++i)
            writer.write({LogWarning, QStringLiteral("f"), 1, QStringLiteral("fn"), QStringLiteral("keep-%1").arg(i), 1});
        qint64 most = 0;
        for (int round = 0; round < 10; ++round) {
            for (int i = 0; i < 700; ++i)
                writer.write({LogDebug, QStringLiteral("f"), 1, QStringLiteral("fn"), QStringLiteral("noise"), 1});
            QVERIFY(writer.flush());
            most = std::max(most, logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs")));
        }
        QVERIFY2(most <= 1000, qPrintable(QString::number(most)));
        QCOMPARE(logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message LIKE 'keep-%'")), 100);
        QVERIFY(logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs")) >= LogRetention::trimTarget(1000));
    }

    // A logs database of an earlier version gets the push's index through its
    // migrations, recorded once; its rows stay, and the push reads the oldest
    // unsent rows of its level in the order they were stored.
    void anOlderFileGetsThePushIndex()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logs.db"));
        {
            QSqlDatabase older = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
            older.setDatabaseName(path);
            QVERIFY(older.open());
            QVERIFY(InitLogMigration().up(older));
            QSqlQuery query(older);
            QVERIFY(query.exec(QStringLiteral("INSERT INTO migrations (name) VALUES ('init_log_migration')")));
            for (int level : {LogCritical, LogDebug, LogWarning, LogCritical, LogWarning})
                QVERIFY(query.exec(QStringLiteral("INSERT INTO logs (level, message, created_at) VALUES (%1, 'old', 1)")
                                       .arg(level)));
            older.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("older"));

        for (int start = 0; start < 2; ++start) {
            LogWriter writer;
            writer.start(path);
            QCOMPARE(logsScalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'logs_unsent'")), 1);
            QCOMPARE(logsScalar(QStringLiteral("SELECT COUNT(*) FROM migrations")), 2);
            QCOMPARE(logsScalar(QStringLiteral("SELECT COUNT(*) FROM migrations WHERE name = 'log_push_index_migration'")), 1);
            QCOMPARE(logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs")), 5);
            const LogWriter::Batch batch = writer.unsent(LogWarning, 3);
            QCOMPARE(batch.ids, (QList<qint64>{1, 3, 4}));
        }
    }
};

KV_TEST_GUILESS_MAIN(TestLogRetention)
#include "tst_logretention.moc"
