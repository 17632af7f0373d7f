// A stop ends a retention pass under way at once, in whichever long
// statement it is: the purge of a logs database of millions of rows, the
// VACUUM of a large point database while it builds the compacted copy; the
// purge of 150,000 old orders, whose batches take their turns in the write
// order, ends between two batches and leaves the rest to the next pass. The
// statement is rolled back, the pass reports itself stopped (not failed), and
// both databases stay whole. The VACUUM's last phase, copying the compacted
// pages back, runs no statement steps and cannot be cut: a stop then waits
// for it, and the time it took is printed.

#include "appcore/appenv.h"
#include "futurewait.h"
#include "logcapture.h"
#include "services/logs/logwriter.h"
#include "services/rotationdb/rotationdbservice.h"
#include "shared/threadconnectionregistry.h"
#include "testcaseregistry.h"
#include "testdatabase.h"
#include "waituntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// What a stop may take to end the pass.
constexpr int StopBoundMs = 1000;

enum class Pass { LogsPurge, Compaction, CopyBack, OrdersPurge };

constexpr int SeededOrders = 150000;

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


// Old records, half of them sent: every batch of the purge finds work.
bool seedLogs(const QSqlDatabase &logs)
{
    return exec(logs, QStringLiteral(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000000) "
        "INSERT INTO logs (level, file, line, function, message, created_at, is_sync) "
        "SELECT x % 4, 'seed.cpp', x % 500, 'Seed::fill', printf('[SEED] n=%d', x), 1600000000 + x / 100, "
        "x % 2 FROM n"));
}

// Closed orders of a shift closed long ago, each with a receipt and an item.
bool seedOrders(const QSqlDatabase &point)
{
    if (!exec(point, QStringLiteral("INSERT INTO shift (uuid, type, number, user_id, created_at, closed_at) "
                                    "VALUES ('s-old', 'general', 1, 1, 1, 1000)")))
        return false;
    for (const char *sql :
         {"INSERT INTO `order` (uuid, shift_uuid, is_closed, closed_at, updated_at, created_at) "
          "SELECT printf('o-%d', x), 's-old', 1, 1000 + x, 1000 + x, 1000 + x FROM n",
          "INSERT INTO receipt (uuid, order_uuid, shift_uuid) SELECT printf('o-%d-r', x), printf('o-%d', x), "
          "'s-old' FROM n",
          "INSERT INTO receipt_item (uuid, receipt_uuid) SELECT printf('o-%d-i', x), printf('o-%d-r', x) FROM n"}) {
        if (!exec(point, QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                                        "WHERE x < %1) ")
                             .arg(SeededOrders)
                             + QLatin1String(sql)))
            return false;
    }
    return true;
}

// 1,500,000 small indexed rows of a table no step purges, the first 40% of
// them deleted: building the compacted copy is long work of the engine's own
// statements.
bool seedFiller(const QSqlDatabase &point)
{
    return exec(point, QStringLiteral("CREATE TABLE filler (id INTEGER PRIMARY KEY, body TEXT)"))
           && exec(point, QStringLiteral("CREATE INDEX filler_body ON filler (body)"))
           && exec(point, QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                                         "WHERE x < 1500000) "
                                         "INSERT INTO filler (id, body) SELECT x, printf('body %08d', x) FROM n"))
           && exec(point, QStringLiteral("DELETE FROM filler WHERE id <= 600000"));
}

// The seeded databases: each is seeded once, on first use, and every case
// that needs it works on a copy of its own; the seeding is most of a case's work.
class SeededFiles
{
public:
    // The point database of the pass, migrated: a fresh one for the logs purge.
    std::unique_ptr<TestDatabase> point(Pass pass)
    {
        if (pass == Pass::LogsPurge) {
            auto db = std::make_unique<TestDatabase>();
            db->migrate();
            return db;
        }
        const bool orders = pass == Pass::OrdersPurge;
        const QString file = m_dir.filePath(orders ? QStringLiteral("orders.db") : QStringLiteral("filler.db"));
        if (!m_ready.contains(file)) {
            TestDatabase seeded;
            seeded.migrate();
            const QSqlDatabase point = seeded.service().database();
            if (!(orders ? seedOrders(point) : seedFiller(point)) || !seeded.checkpoint()
                || !QFile::copy(seeded.path(), file))
                return nullptr;
            m_ready.insert(file);
        }
        auto db = std::make_unique<TestDatabase>(file, createMigrations(), createCumulativeMigration());
        db->migrate();
        return db;
    }

    // A seeded logs database at `path`; false when it could not be made.
    bool logs(const QString &path)
    {
        const QString file = m_dir.filePath(QStringLiteral("logs.db"));
        if (!m_ready.contains(file)) {
            bool seeded = false;
            {
                LogWriter writer;
                writer.start(file);
                QSqlDatabase logs = ThreadConnectionRegistry::instance()->logDatabase();
                seeded = seedLogs(logs) && scalar(logs, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) == 0;
                logs = QSqlDatabase();
                ThreadConnectionRegistry::instance()->setLogDatabase(QSqlDatabase());
            }
            if (!seeded)
                return false;
            m_ready.insert(file);
        }
        return QFile::copy(file, path);
    }

private:
    QTemporaryDir m_dir;
    QSet<QString> m_ready;
};
} // namespace

Q_DECLARE_METATYPE(Pass)

class TestRotationStop : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsDir;
    SeededFiles m_seeded;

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
        QTest::newRow("compaction copying back, stopped") << Pass::CopyBack << false;
        QTest::newRow("orders purge, stopped") << Pass::OrdersPurge << false;
    }
    void stopEndsTheLongStatement()
    {
        QFETCH(Pass, pass);
        QFETCH(bool, destroyed);
        QElapsedTimer seeding;
        seeding.start();
        const std::unique_ptr<TestDatabase> db = m_seeded.point(pass);
        QVERIFY(db);
        QTemporaryDir logsDir;
        std::optional<LogWriter> writer;
        const QSqlDatabase point = ThreadConnectionRegistry::instance()->database();
        QSqlDatabase logs;
        if (pass == Pass::LogsPurge) {
            const QString path = logsDir.filePath(QStringLiteral("logs.db"));
            QVERIFY(m_seeded.logs(path));
            writer.emplace();
            writer->start(path);
            logs = ThreadConnectionRegistry::instance()->logDatabase();
        }
        qInfo("seeded (or copied) in %lld ms", qlonglong(seeding.elapsed()));
        const qint64 logRows = pass == Pass::LogsPurge ? scalar(logs, QStringLiteral("SELECT COUNT(*) FROM logs")) : 0;
        const qint64 freePages = scalar(point, QStringLiteral("PRAGMA freelist_count"));

        AppEnv env;
        auto service = std::make_unique<RotationDBService>(&env);
        RetentionSettings settings;
        settings.logRows = 1000;
        settings.vacuumFreePages = 100;
        settings.vacuumFreePercent = 5;
        service->setSettings(settings);
        LogCapture log;
        const QFuture<RotationDBService::Outcome> running = service->rotate();
        // Into the long statement: the purge's first batches are committed;
        // the VACUUM has begun; the VACUUM writes the compacted pages back
        // through the write-ahead log; the first batch of orders is removed.
        const QString wal = db->path() + QStringLiteral("-wal");
        QVERIFY(waitUntil(
            [&] {
                switch (pass) {
                case Pass::LogsPurge: return scalar(logs, QStringLiteral("SELECT COUNT(*) FROM logs")) < logRows;
                case Pass::Compaction: return !log.matching(QStringLiteral("op=compact db=\"point\" status=start")).isEmpty();
                case Pass::CopyBack: return QFileInfo(wal).size() > 1024 * 1024;
                case Pass::OrdersPurge:
                    return scalar(point, QStringLiteral("SELECT COUNT(*) FROM `order`")) < SeededOrders;
                }
                return false;
            },
            60000));
        QVERIFY(!running.isFinished());

        QElapsedTimer clock;
        clock.start();
        if (destroyed)
            service.reset();
        else
            service->stop();
        QVERIFY(waitFor(running, 60000));
        const qint64 took = clock.elapsed();
        qInfo("the pass ended %lld ms after the stop", qlonglong(took));
        const RotationDBService::Outcome outcome = running.result();
        if (pass == Pass::CopyBack) {
            QVERIFY(outcome.vacuumed); // what the stop waited for
            QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            return;
        }
        QVERIFY2(took < StopBoundMs, qPrintable(QString::number(took)));
        QVERIFY(outcome.stopped);
        QCOMPARE(outcome.failed, QStringList());
        QVERIFY(!outcome.vacuumed);
        QVERIFY(!outcome.logsVacuumed);

        QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        if (pass == Pass::OrdersPurge) {
            // Ended between batches, said so, and left the rest whole for the next pass.
            QCOMPARE(outcome.stoppedAt, QStringLiteral("order"));
            QVERIFY(!outcome.done.contains(QStringLiteral("order")));
            QCOMPARE(log.matching(QStringLiteral("op=remove step=order status=stopped")).size(), 1);
            QCOMPARE(log.matching(QStringLiteral("op=rotate status=stopped")).size(), 1);
            const qint64 left = scalar(point, QStringLiteral("SELECT COUNT(*) FROM `order`"));
            qInfo("%lld of %d old orders left", left, SeededOrders);
            QVERIFY2(left > 0 && left < SeededOrders, qPrintable(QString::number(left)));
            QCOMPARE(outcome.orders, SeededOrders - left);
            // Every order left still has its receipt and item.
            QCOMPARE(scalar(point, QStringLiteral("SELECT COUNT(*) FROM receipt")), left);
            QCOMPARE(scalar(point, QStringLiteral("SELECT COUNT(*) FROM receipt_item")), left);
            service->setSettings(settings);
            const QFuture<RotationDBService::Outcome> next = service->rotate();
            QVERIFY(waitFor(next, 120000));
            QVERIFY(next.result().done.contains(QStringLiteral("order")));
            QCOMPARE(next.result().orders, left);
            QCOMPARE(scalar(point, QStringLiteral("SELECT COUNT(*) FROM `order`")), 0);
            QCOMPARE(scalar(point, QStringLiteral("SELECT COUNT(*) FROM receipt_item")), 0);
        }
        if (pass == Pass::LogsPurge) {
            const qint64 left = scalar(logs, QStringLiteral("SELECT COUNT(*) FROM logs"));
            QVERIFY2(left > settings.logRows && left < logRows, qPrintable(QString::number(left)));
            QSqlQuery check(logs);
            QVERIFY(check.exec(QStringLiteral("PRAGMA quick_check")) && check.next());
            QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
            check = QSqlQuery();
            logs = QSqlDatabase();
            ThreadConnectionRegistry::instance()->setLogDatabase(QSqlDatabase());
        } else if (pass == Pass::Compaction) {
            // Rolled back: the free pages are still there.
            QCOMPARE(scalar(point, QStringLiteral("PRAGMA freelist_count")), freePages);
        }
    }
};

KV_TEST_GUILESS_MAIN(TestRotationStop)
#include "tst_rotationstop.moc"
