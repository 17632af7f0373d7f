#include "listmodelcase.h"
#include "logcapture.h"
#include "scopedtasks.h"
#include "appcore/appenv.h"
#include "repos/ordertables.h"
#include "repos/rotationrepo.h"
#include "services/logs/logwriter.h"
#include "services/rotationdb/rotationdbservice.h"
#include "shared/threadconnectionregistry.h"
#include "shared/writeorder/writeorder.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSemaphore>
#include <QSettings>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <tuple>

namespace {

QString daysAgo(int days)
{
    return QStringLiteral("CAST(strftime('%s', 'now', '-%1 day') AS INTEGER)").arg(days);
}

// An order with one receipt, one item (with a recipe change and kitchen
// times), one payment, one fiscal record, a delivery and an age check.
QStringList order(const QString &uuid, const QString &shift, const QString &closedAt, bool closed = true)
{
    const QString o = uuid;
    return {
        QStringLiteral("INSERT INTO `order` (uuid, shift_uuid, is_closed, closed_at, updated_at, created_at) "
                       "VALUES ('%1', '%2', %3, %4, %4, %4)")
            .arg(o, shift, closed ? QStringLiteral("1") : QStringLiteral("0"), closedAt),
        QStringLiteral("INSERT INTO receipt (uuid, order_uuid, shift_uuid) VALUES ('%1-r', '%1', '%2')").arg(o, shift),
        QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid) VALUES ('%1-i', '%1-r')").arg(o),
        QStringLiteral("INSERT INTO receipt_item_recipe_change (uuid, receipt_item_uuid) VALUES ('%1-c', '%1-i')").arg(o),
        QStringLiteral("INSERT INTO receipt_item_status_at (uuid, receipt_item_uuid, created_at, updated_at) "
                       "VALUES ('%1-s', '%1-i', 1, 1)").arg(o),
        QStringLiteral("INSERT INTO receipt_payment (uuid, payment_type_id, receipt_uuid) VALUES ('%1-p', 1, '%1-r')").arg(o),
        QStringLiteral("INSERT INTO receipt_fiscal (uuid, receipt_uuid) VALUES ('%1-f', '%1-r')").arg(o),
        QStringLiteral("INSERT INTO order_delivery (uuid, order_uuid) VALUES ('%1-d', '%1')").arg(o),
        QStringLiteral("INSERT INTO max_logs (uuid, order_uuid, created_at, updated_at) VALUES ('%1-m', '%1', 1, 1)").arg(o),
    };
}

QString shift(const QString &uuid, int number, const QString &closedAt)
{
    return QStringLiteral("INSERT INTO shift (uuid, type, number, user_id, created_at, closed_at) "
                          "VALUES ('%1', 'general', %2, 1, 1, %3)")
        .arg(uuid, QString::number(number), closedAt);
}

QString printerTask(const QString &uuid, const QString &updatedAt)
{
    return QStringLiteral("INSERT INTO printer_task (uuid, name, body, status, attempts, is_completed, created_at, "
                          "updated_at) VALUES ('%1', 'Чек', '{}', 'done', 1, 1, 1, %2)")
        .arg(uuid, updatedAt);
}

void writeFile(const QString &path, int ageDays)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("log line\n");
    file.close();
    if (ageDays > 0) {
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-ageDays), QFileDevice::FileModificationTime));
    }
}

RetentionSettings shortSettings()
{
    RetentionSettings settings;
    settings.shiftDays = 10;
    settings.logDays = 5;
    settings.orderDays = 7;
    settings.fileDays = 3;
    return settings;
}

} // namespace

class TestRotationDBService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsDir;

private Q_SLOTS:
    void initTestCase()
    {
        // This test's own settings store, away from the other tests'.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    }

    // One run: every step in its place, what is old goes with what belongs
    // to it, and what is young, unsent, open or still needed stays.
    void oneRunRemovesWhatIsOld()
    {
        TestDatabase db;
        db.migrate();
        QStringList rows{
            // A deleted hall whose only table is deleted and named by no order:
            // the table goes first, then the hall in the same run.
            QStringLiteral("INSERT INTO hall (id, uuid, name, deleted_at) VALUES (1, 'h-gone', 'Терраса', 5)"),
            QStringLiteral("INSERT INTO `table` (id, uuid, hall_uuid, name, x, y, width, height, shape, max_guests, "
                           "deleted_at) VALUES (1, 't-gone', 'h-gone', '1', 0, 0, 1, 1, 'rect', 2, 5)"),
            shift(QStringLiteral("s-old"), 1, daysAgo(40)),
            shift(QStringLiteral("s-young"), 2, daysAgo(2)),
            shift(QStringLiteral("s-latest"), 3, daysAgo(30)),
            QStringLiteral("INSERT INTO shift (uuid, type, number, user_id, created_at) VALUES ('s-open', 'personal', 1, 1, 1)"),
            printerTask(QStringLiteral("p-old"), daysAgo(6)),
            printerTask(QStringLiteral("p-young"), daysAgo(4)),
            QStringLiteral("INSERT INTO max_logs (uuid, order_uuid, created_at, updated_at) VALUES ('m-orphan', 'gone', 1, 1)"),
            // Unsent journal row of an old order's item keeps the whole order.
            QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) VALUES ('j1', 'o-unsent-i', "
                           "'receipt_item', '{}', 0)"),
            QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) VALUES ('j2', 'o-old', "
                           "'order', '{}', 1)"),
        };
        rows << order(QStringLiteral("o-old"), QStringLiteral("s-old"), daysAgo(8))
             << order(QStringLiteral("o-young"), QStringLiteral("s-old"), daysAgo(6))
             << order(QStringLiteral("o-unsent"), QStringLiteral("s-old"), daysAgo(30))
             << order(QStringLiteral("o-notclosed"), QStringLiteral("s-old"), daysAgo(30), false)
             << order(QStringLiteral("o-openshift"), QStringLiteral("s-open"), daysAgo(30));
        QCOMPARE(execAll(db, rows), QString());

        QTemporaryDir data;
        writeFile(data.filePath(QStringLiteral("kkt-logs/old.log")), 5);
        writeFile(data.filePath(QStringLiteral("kkt-logs/device-2/журнал..старый.log")), 5);
        writeFile(data.filePath(QStringLiteral("kkt-logs/today.log")), 0);
        writeFile(data.filePath(QStringLiteral("kkt-logs.zip")), 5);
        writeFile(data.filePath(QStringLiteral("crash-dumps/crash-1.txt")), 400);

        AppEnv env;
        RotationDBService service(&env);
        service.setSettings(shortSettings());
        service.setDataDir(data.path());
        QSignalSpy rotated(&service, &RotationDBService::rotated);
        const RotationDBService::Outcome outcome = awaitFuture(service.rotate());
        QCOMPARE(outcome.failed, QStringList());
        QCOMPARE(outcome.done.first(), QStringLiteral("user"));
        QVERIFY(outcome.done.indexOf(QStringLiteral("table")) < outcome.done.indexOf(QStringLiteral("hall")));
        QCOMPARE(outcome.done.last(), QStringLiteral("compact"));
        QTRY_COMPARE(rotated.size(), 1);

        QCOMPARE(storedColumn(db, QStringLiteral("hall"), QStringLiteral("uuid")), QString());
        QCOMPARE(storedColumn(db, QStringLiteral("table"), QStringLiteral("uuid")), QString());
        QCOMPARE(storedColumn(db, QStringLiteral("shift"), QStringLiteral("uuid")),
                 QStringLiteral("s-latest,s-open,s-old,s-young").remove(QStringLiteral("s-old,")));
        QCOMPARE(storedColumn(db, QStringLiteral("printer_task"), QStringLiteral("uuid")), QStringLiteral("p-young"));
        QCOMPARE(outcome.orders, 1);
        QCOMPARE(storedColumn(db, QStringLiteral("order"), QStringLiteral("uuid")),
                 QStringLiteral("o-notclosed,o-openshift,o-unsent,o-young"));
        for (const QString &table : {QStringLiteral("receipt"), QStringLiteral("receipt_item"),
                                     QStringLiteral("receipt_item_recipe_change"), QStringLiteral("receipt_item_status_at"),
                                     QStringLiteral("receipt_payment"), QStringLiteral("receipt_fiscal"),
                                     QStringLiteral("order_delivery"), QStringLiteral("max_logs")}) {
            QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE uuid LIKE 'o-old%' OR uuid = 'm-orphan'").arg(table)).toInt(), 0);
            QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(), 4);
        }
        // Files: the old logs and the left-over archive go; crash dumps stay until sent.
        QVERIFY(!QFile::exists(data.filePath(QStringLiteral("kkt-logs/old.log"))));
        QVERIFY(!QFile::exists(data.filePath(QStringLiteral("kkt-logs/device-2/журнал..старый.log"))));
        QVERIFY(!QFile::exists(data.filePath(QStringLiteral("kkt-logs.zip"))));
        QVERIFY(QFile::exists(data.filePath(QStringLiteral("kkt-logs/today.log"))));
        QVERIFY(QFile::exists(data.filePath(QStringLiteral("crash-dumps/crash-1.txt"))));
        QCOMPARE(outcome.files, 3);
    }

    // What a hard removal leaves (its marks, and the note that a call about
    // the order reached the back office) goes once it is as old as the
    // orders purged, and so does the note of a purged order: neither grows
    // without bound. Younger ones stay.
    void removalMarksAndSentNotesGoWithThePurge()
    {
        TestDatabase db;
        db.migrate();
        QStringList rows{shift(QStringLiteral("s"), 1, daysAgo(40))};
        rows << order(QStringLiteral("o-old"), QStringLiteral("s"), daysAgo(8))
             << order(QStringLiteral("o-young"), QStringLiteral("s"), daysAgo(2));
        for (const auto &[name, uuid, days] : {std::tuple{"order", "gone-old", 8}, std::tuple{"receipt", "gone-old-r", 8},
                                               std::tuple{"order", "gone-young", 2}})
            rows << QStringLiteral("INSERT INTO removed_record (name, uuid, removed_at) VALUES ('%1', '%2', %3)")
                        .arg(QLatin1String(name), QLatin1String(uuid), daysAgo(days));
        for (const char *uuid : {"o-old", "o-young", "gone-old", "gone-young"})
            rows << QStringLiteral("INSERT INTO http_sent_record (entity_uuid, name) VALUES ('%1', 'orders')")
                        .arg(QLatin1String(uuid));
        QCOMPARE(execAll(db, rows), QString());
        QCOMPARE(awaitFuture(RotationRepo::removeOldOrders(7)), 1);
        QCOMPARE(storedColumn(db, QStringLiteral("order"), QStringLiteral("uuid")), QStringLiteral("o-young"));
        QCOMPARE(storedColumn(db, QStringLiteral("removed_record"), QStringLiteral("uuid")), QStringLiteral("gone-young"));
        QCOMPARE(storedColumn(db, QStringLiteral("http_sent_record"), QStringLiteral("entity_uuid")),
                 QStringLiteral("gone-young,o-young"));
    }

    // An old order stays whole while any record of it, in any of its tables,
    // still waits to be sent (its payment, a kitchen time, ...): its peers
    // and the back office would otherwise get a record whose order is gone.
    void anOrderStaysWhileAnyRecordOfItWaits_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("record");
        const QHash<QString, QString> suffixes{{"order", ""},
                                               {"receipt", "-r"},
                                               {"receipt_item", "-i"},
                                               {"receipt_item_recipe_change", "-c"},
                                               {"receipt_item_status_at", "-s"},
                                               {"receipt_payment", "-p"},
                                               {"receipt_fiscal", "-f"},
                                               {"order_delivery", "-d"},
                                               {"max_logs", "-m"}};
        for (const OrderTables::Table &table : OrderTables::tables()) {
            QVERIFY2(suffixes.contains(table.name), qPrintable(table.name));
            QTest::newRow(qPrintable(table.name)) << table.name << "o-old" + suffixes.value(table.name);
        }
    }
    void anOrderStaysWhileAnyRecordOfItWaits()
    {
        QFETCH(QString, table);
        QFETCH(QString, record);
        TestDatabase db;
        db.migrate();
        QStringList rows{shift(QStringLiteral("s"), 1, daysAgo(40))};
        rows << order(QStringLiteral("o-old"), QStringLiteral("s"), daysAgo(8))
             << QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) VALUES ('j', '%1', '%2', '{}', 0)")
                    .arg(record, table);
        QCOMPARE(execAll(db, rows), QString());
        QCOMPARE(awaitFuture(RotationRepo::removeOldOrders(7)), 0);
        QCOMPARE(storedColumn(db, QStringLiteral("order"), QStringLiteral("uuid")), QStringLiteral("o-old"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM `%1` WHERE uuid = ?").arg(table), {record}).toInt(), 1);
        // Sent, it goes with its order.
        QCOMPARE(execAll(db, {QStringLiteral("UPDATE sync SET is_sync = 1")}), QString());
        QCOMPARE(awaitFuture(RotationRepo::removeOldOrders(7)), 1);
        QCOMPARE(storedColumn(db, QStringLiteral("order"), QStringLiteral("uuid")), QString());
    }

    // Records of an order's tables whose order is gone (a late reply about an
    // order removed by hand) go once they are as old as a purged order and
    // nothing of them waits to be sent; younger or unsent ones stay, and so
    // do those of an order that is here.
    void recordsWhoseOrderIsGoneGoWhenOld()
    {
        TestDatabase db;
        db.migrate();
        QStringList rows{shift(QStringLiteral("s"), 1, daysAgo(1))};
        rows << order(QStringLiteral("o-here"), QStringLiteral("s"), daysAgo(1), false);
        const auto fiscal = [](const char *uuid, const char *receipt, int days) {
            return QStringLiteral("INSERT INTO receipt_fiscal (uuid, receipt_uuid, created_at, updated_at) "
                                  "VALUES ('%1', '%2', %3, %3)")
                .arg(QLatin1String(uuid), QLatin1String(receipt), daysAgo(days));
        };
        rows << fiscal("f-old", "gone-r", 8) << fiscal("f-young", "gone-r", 2) << fiscal("f-unsent", "gone-r", 8)
             << fiscal("f-here", "o-here-r", 8)
             << QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid, updated_at) VALUES ('i-old', 'gone-r', %1)")
                    .arg(daysAgo(8))
             << QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) VALUES ('j', 'f-unsent', "
                               "'receipt_fiscal', '{}', 0)");
        QCOMPARE(execAll(db, rows), QString());
        QCOMPARE(awaitFuture(RotationRepo::removeOldOrders(7)), 0);
        QCOMPARE(storedColumn(db, QStringLiteral("receipt_fiscal"), QStringLiteral("uuid")),
                 QStringLiteral("f-here,f-unsent,f-young,o-here-f"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM receipt_item WHERE uuid = 'i-old'")).toInt(), 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM receipt_item")).toInt(), 1);
    }

    // A failing purge is reported and counted as failed, never as done, and
    // the steps after it still run.
    void failedStepIsReportedAndTheChainGoesOn()
    {
        TestDatabase db;
        db.migrate();
        QCOMPARE(execAll(db, {QStringLiteral("DROP TABLE hall"), printerTask(QStringLiteral("p-old"), daysAgo(60))}),
                 QString());
        AppEnv env;
        RotationDBService service(&env);
        service.setSettings(shortSettings());
        QTemporaryDir data;
        service.setDataDir(data.path());
        LogCapture log;
        const RotationDBService::Outcome outcome = awaitFuture(service.rotate());
        QCOMPARE(outcome.failed, QStringList{QStringLiteral("hall")});
        QVERIFY(!outcome.done.contains(QStringLiteral("hall")));
        QVERIFY(outcome.done.contains(QStringLiteral("printer_task")));
        QCOMPARE(storedColumn(db, QStringLiteral("printer_task"), QStringLiteral("uuid")), QString());
        QCOMPARE(log.matching(QStringLiteral("[MODEL][HALL] op=remove status=error")).size(), 1);
        QCOMPARE(log.matching(QStringLiteral("[ROTATIONDB] op=remove step=hall status=error")).size(), 1);
        QCOMPARE(log.matching(QStringLiteral("[ROTATIONDB] op=rotate status=error")).size(), 1);
        // Called on its own, the model still absorbs the failure.
        QCOMPARE(failureText(env.hallModel.removeOldEntity(0)), QString());
    }

    // Orders go in whole batches: a batch that fails takes back every
    // deletion of it, so no order is left without its receipts or the
    // other way round; the failure is reported.
    void ordersGoInWholeBatches()
    {
        TestDatabase db;
        db.migrate();
        QStringList rows{shift(QStringLiteral("s"), 1, daysAgo(40))};
        for (int i = 1; i <= 5; ++i)
            rows << order(QStringLiteral("o-%1").arg(i), QStringLiteral("s"), daysAgo(30));
        rows << QStringLiteral("CREATE TRIGGER keep_o4 BEFORE DELETE ON `order` WHEN old.uuid = 'o-4' "
                               "BEGIN SELECT RAISE(ABORT, 'held'); END");
        QCOMPARE(execAll(db, rows), QString());
        QVERIFY(!failureText(RotationRepo::removeOldOrders(7, 2)).isEmpty());
        const int left = db.scalar(QStringLiteral("SELECT count(*) FROM `order`")).toInt();
        QVERIFY2(left == 3 || left == 4 || left == 5, qPrintable(QString::number(left)));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM receipt")).toInt(), left);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM receipt_item")).toInt(), left);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM `order` WHERE uuid = 'o-4'")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM receipt WHERE order_uuid = 'o-4'")).toInt(), 1);

        AppEnv env;
        RotationDBService service(&env);
        service.setSettings(shortSettings());
        QTemporaryDir data;
        service.setDataDir(data.path());
        const RotationDBService::Outcome outcome = awaitFuture(service.rotate());
        QCOMPARE(outcome.failed, QStringList{QStringLiteral("order")});
        QVERIFY(outcome.done.contains(QStringLiteral("compact")));
    }

    // Each batch of old orders is removed in a turn of the write order: none
    // goes while a write holds the order, and writes asked during the pass
    // run between its batches.
    void orderBatchesTakeTurnsInTheWriteOrder()
    {
        TestDatabase db;
        db.migrate();
        QStringList rows{shift(QStringLiteral("s"), 1, daysAgo(40))};
        for (int i = 1; i <= 6; ++i)
            rows << order(QStringLiteral("o-%1").arg(i), QStringLiteral("s"), daysAgo(30));
        QCOMPARE(execAll(db, rows), QString());
        QSemaphore hold;
        ScopedTasks tasks([&hold] { hold.release(); });
        QFuture<void> underWay = WriteOrder::instance().submit(tasks.wrap([&hold] { hold.acquire(); }));
        const quint64 placed = WriteOrder::instance().placesTaken();
        QFuture<int> pass = RotationRepo::removeOldOrders(7, 2);
        // The first batch has taken its place behind the write under way.
        QTRY_VERIFY(WriteOrder::instance().placesTaken() > placed);
        QTest::qWait(100); // a negative check: the batch waits
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM `order`")).toInt(), 6);
        // A write asked now runs after the first batch and before the last.
        std::atomic<int> seen{-1};
        QFuture<void> between = WriteOrder::instance().submit([&seen] {
            QSqlQuery query(QStringLiteral("SELECT count(*) FROM `order`"),
                            ThreadConnectionRegistry::instance()->database());
            seen = query.next() ? query.value(0).toInt() : -2;
        });
        hold.release();
        QCOMPARE(awaitFuture(pass), 6);
        between.waitForFinished();
        QVERIFY(underWay.isFinished());
        QVERIFY2(seen == 4 || seen == 2, qPrintable(QString::number(seen)));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM `order`")).toInt(), 0);
    }

    // Settings: documented defaults; a day count of 0, a negative one or
    // text never reaches a purge.
    void settingsFallBackToTheirDefaults()
    {
        QSettings settings;
        settings.beginGroup(QStringLiteral("retention"));
        settings.setValue(QStringLiteral("shift_days"), 0);
        settings.setValue(QStringLiteral("log_days"), -3);
        settings.setValue(QStringLiteral("order_days"), QStringLiteral("много"));
        settings.setValue(QStringLiteral("file_days"), 12);
        settings.setValue(QStringLiteral("interval_minutes"), 15);
        settings.sync();
        LogCapture log;
        const RetentionSettings read = RetentionSettings::read();
        settings.remove(QString());
        settings.sync();
        QCOMPARE(read.shiftDays, 90);
        QCOMPARE(read.logDays, 30);
        QCOMPARE(read.orderDays, 30);
        QCOMPARE(read.fileDays, 12);
        QCOMPARE(read.intervalMinutes, 15);
        QCOMPARE(log.matching(QStringLiteral("[ROTATIONDB] op=settings status=error")).size(), 3);

        const RetentionSettings defaults = RetentionSettings::read();
        QCOMPARE(defaults.intervalMinutes, 360);
        QCOMPARE(defaults.startDelaySeconds, 300);
    }

    // Day 0 asks an age purge for every row: it is refused wherever it comes from.
    void dayZeroDeletesNothing()
    {
        TestDatabase db;
        db.migrate();
        QCOMPARE(execAll(db, {shift(QStringLiteral("s1"), 1, daysAgo(40)), shift(QStringLiteral("s2"), 2, daysAgo(30)),
                              printerTask(QStringLiteral("p1"), daysAgo(60))}),
                 QString());
        AppEnv env;
        for (int day : {0, -1}) {
            awaitFuture(env.shiftModel.removeOldEntityReported(day));
            awaitFuture(env.printerTaskModel.removeOldEntityReported(day));
        }
        QCOMPARE(storedColumn(db, QStringLiteral("shift"), QStringLiteral("uuid")), QStringLiteral("s1,s2"));
        QCOMPARE(storedColumn(db, QStringLiteral("printer_task"), QStringLiteral("uuid")), QStringLiteral("p1"));
        QCOMPARE(awaitFuture(RotationRepo::removeOldOrders(0)), 0);
    }

    // The timer: a first run after the start delay, none after stop.
    void runsOnItsTimerUntilStopped()
    {
        TestDatabase db;
        db.migrate();
        QSettings settings;
        settings.setValue(QStringLiteral("retention/start_delay_seconds"), 1);
        settings.sync();
        AppEnv env;
        RotationDBService service(&env);
        QTemporaryDir data;
        service.setDataDir(data.path());
        QSignalSpy rotated(&service, &RotationDBService::rotated);
        service.run();
        settings.remove(QStringLiteral("retention"));
        QVERIFY(service.isRunning());
        QCOMPARE(service.settings().startDelaySeconds, 1);
        QVERIFY(rotated.wait(5000));
        QVERIFY(service.isRunning()); // the next run is due after the interval
        service.stop();
        QVERIFY(!service.isRunning());
    }

    // Compaction gives free pages back to the disk once there are enough.
    void compactionFreesPages()
    {
        TestDatabase db;
        db.migrate();
        QStringList rows{QStringLiteral("BEGIN")};
        for (int i = 0; i < 3000; ++i)
            rows << QStringLiteral("INSERT INTO printer_task (uuid, name, body, status, attempts, is_completed, "
                                   "created_at) VALUES ('p%1', 'Чек', hex(randomblob(1000)), 'done', 1, 1, 1)")
                        .arg(i);
        rows << QStringLiteral("COMMIT") << QStringLiteral("DELETE FROM printer_task");
        QCOMPARE(execAll(db, rows), QString());
        const int free = db.scalar(QStringLiteral("PRAGMA freelist_count")).toInt();
        QVERIFY2(free > 1000, qPrintable(QString::number(free)));

        QVERIFY(!awaitFuture(RotationRepo::compact(free + 1, 1)));  // too few
        QVERIFY(!awaitFuture(RotationRepo::compact(1, 100)));       // too small a share
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA freelist_count")).toInt(), free);
        QVERIFY(awaitFuture(RotationRepo::compact(free, 20)));
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA freelist_count")).toInt(), 0);
        QVERIFY(QFileInfo(db.path()).size() < 1024 * 1024);
    }

    // The chain's logs step: the records past their age that are sent or
    // below the push level go, then the oldest past the row limit, and the
    // file gives the space back; old unsent records of the push level stay.
    void theLogsDatabaseIsPrunedAndCompacted()
    {
        TestDatabase db;
        db.migrate();
        QTemporaryDir logsDir;
        const QString path = logsDir.filePath(QStringLiteral("logs.db"));
        {
            LogWriter writer;
            writer.start(path);
            QSqlDatabase logs = ThreadConnectionRegistry::instance()->logDatabase();
            QSqlQuery query(logs);
            QVERIFY(query.exec(QStringLiteral("BEGIN")));
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO logs (level, message, created_at, is_sync) VALUES (?, ?, ?, ?)")));
            const auto add = [&query](int count, int level, int ageDays, int isSync) {
                for (int i = 0; i < count; ++i) {
                    query.addBindValue(level);
                    query.addBindValue(QString(1000, QLatin1Char('x')));
                    query.addBindValue(QDateTime::currentSecsSinceEpoch() - qint64(ageDays) * 86400);
                    query.addBindValue(isSync);
                    QVERIFY(query.exec());
                }
            };
            add(4000, LogDebug, 6, 0);
            add(4000, LogWarning, 6, 1);
            add(50, LogWarning, 6, 0);
            add(50, LogDebug, 1, 0);
            QVERIFY(QSqlQuery(logs).exec(QStringLiteral("COMMIT")));
        }
        const qint64 sizeBefore = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();

        AppEnv env;
        RotationDBService service(&env);
        RetentionSettings settings = shortSettings();
        settings.logRows = 80;
        settings.vacuumFreePages = 100;
        service.setSettings(settings);
        const RotationDBService::Outcome outcome = awaitFuture(service.rotate());
        QCOMPARE(outcome.failed, QStringList());
        QVERIFY(outcome.done.contains(QStringLiteral("logs")));
        QCOMPARE(outcome.logs, qint64(8000 + 24));
        QVERIFY(outcome.logsVacuumed);
        QSqlQuery left(ThreadConnectionRegistry::instance()->logDatabase());
        QVERIFY(left.exec(QStringLiteral("SELECT COUNT(*), MIN(id) FROM logs WHERE level = 0")));
        QVERIFY(left.next());
        QCOMPARE(left.value(0).toInt(), 26);
        QCOMPARE(left.value(1).toLongLong(), 8051 + 24);
        QVERIFY(left.exec(QStringLiteral("SELECT COUNT(*) FROM logs WHERE level = 2 AND is_sync = 0")));
        QVERIFY(left.next());
        QCOMPARE(left.value(0).toInt(), 50);
        left = QSqlQuery();
        const qint64 sizeAfter = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
        QVERIFY2(sizeAfter < sizeBefore / 20, qPrintable(QStringLiteral("%1 -> %2").arg(sizeBefore).arg(sizeAfter)));
        ThreadConnectionRegistry::instance()->setLogDatabase(QSqlDatabase());
    }
};

KV_TEST_GUILESS_MAIN(TestRotationDBService)
#include "tst_rotationdbservice.moc"
