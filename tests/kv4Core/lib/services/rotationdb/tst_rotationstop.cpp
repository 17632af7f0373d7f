// A stop ends a retention pass under way at once, in whichever long
// statement it is: the purge of a logs database of millions of rows, the
// VACUUM of a large point database. The statement is rolled back, the pass
// reports itself stopped (not failed), and both databases stay whole.

#include "appcore/appenv.h"
#include "futurewait.h"
#include "services/logs/logwriter.h"
#include "services/rotationdb/rotationdbservice.h"
#include "shared/threadconnectionregistry.h"
#include "testdatabase.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// What a stop may take to end the pass.
constexpr int StopBoundMs = 1000;

enum class Pass { LogsPurge, Compaction };

bool exec(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    qWarning() << sql << query.lastError().text();
    return false;
}

qint64 scalar(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    return query.exec(sql) && query.next() ? query.value(0).toLongLong() : -1;
}

} // namespace

Q_DECLARE_METATYPE(Pass)

class TestRotationStop : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsDir;

private Q_SLOTS:
    void initTestCase()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    }

    void stopEndsTheLongStatement_data()
    {
        QTest::addColumn<Pass>("pass");
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("logs purge, stopped") << Pass::LogsPurge << false;
        QTest::newRow("logs purge, destroyed") << Pass::LogsPurge << true;
        QTest::newRow("compaction, stopped") << Pass::Compaction << false;
    }
    void stopEndsTheLongStatement()
    {
        QFETCH(Pass, pass);
        QFETCH(bool, destroyed);
        TestDatabase db;
        db.migrate();
        QTemporaryDir logsDir;
        std::optional<LogWriter> writer;
        const QSqlDatabase point = ThreadConnectionRegistry::instance()->database();
        QSqlDatabase logs;
        QElapsedTimer seeding;
        seeding.start();
        if (pass == Pass::LogsPurge) {
            writer.emplace();
            writer->start(logsDir.filePath(QStringLiteral("logs.db")));
            logs = ThreadConnectionRegistry::instance()->logDatabase();
            // Old records, half of them sent: every batch of the purge finds work.
            QVERIFY(exec(logs, QStringLiteral(
                "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000000) "
                "INSERT INTO logs (level, file, line, function, message, created_at, is_sync) "
                "SELECT x % 4, 'seed.cpp', x % 500, 'Seed::fill', printf('[SEED] n=%d', x), 1600000000 + x / 100, "
                "x % 2 FROM n")));
        } else {
            // 240 MB of which 40% freed: the VACUUM copies 150 MB.
            QVERIFY(exec(point, QStringLiteral(
                "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 4000) "
                "INSERT INTO printer_task (uuid, name, body, status, attempts, is_completed, created_at) "
                "SELECT 'p' || x, 'Чек', zeroblob(60000), 'done', 1, 0, 1 FROM n")));
            QVERIFY(exec(point, QStringLiteral("DELETE FROM printer_task WHERE rowid % 5 < 2")));
        }
        qInfo("seeded in %lld ms", qlonglong(seeding.elapsed()));
        const qint64 logRows = pass == Pass::LogsPurge ? scalar(logs, QStringLiteral("SELECT COUNT(*) FROM logs")) : 0;
        const qint64 freePages = scalar(point, QStringLiteral("PRAGMA freelist_count"));

        AppEnv env;
        auto service = std::make_unique<RotationDBService>(&env);
        RetentionSettings settings;
        settings.logRows = 1000;
        settings.vacuumFreePages = 100;
        settings.vacuumFreePercent = 20;
        service->setSettings(settings);
        const QFuture<RotationDBService::Outcome> running = service->rotate();
        QTest::qWait(700); // into the long statement
        QVERIFY(!running.isFinished());

        QElapsedTimer clock;
        clock.start();
        if (destroyed)
            service.reset();
        else
            service->stop();
        QVERIFY(waitFor(running, StopBoundMs));
        const qint64 took = clock.elapsed();
        qInfo("the pass ended %lld ms after the stop", qlonglong(took));
        QVERIFY2(took < StopBoundMs, qPrintable(QString::number(took)));
        const RotationDBService::Outcome outcome = running.result();
        QVERIFY(outcome.stopped);
        QCOMPARE(outcome.failed, QStringList());
        QVERIFY(!outcome.vacuumed);
        QVERIFY(!outcome.logsVacuumed);

        QCOMPARE(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        if (pass == Pass::LogsPurge) {
            const qint64 left = scalar(logs, QStringLiteral("SELECT COUNT(*) FROM logs"));
            QVERIFY2(left > settings.logRows && left < logRows, qPrintable(QString::number(left)));
            QSqlQuery check(logs);
            QVERIFY(check.exec(QStringLiteral("PRAGMA quick_check")) && check.next());
            QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
            check = QSqlQuery();
            logs = QSqlDatabase();
            ThreadConnectionRegistry::instance()->setLogDatabase(QSqlDatabase());
        } else {
            // Rolled back: the free pages are still there.
            QCOMPARE(scalar(point, QStringLiteral("PRAGMA freelist_count")), freePages);
        }
    }
};

QTEST_GUILESS_MAIN(TestRotationStop)
#include "tst_rotationstop.moc"
