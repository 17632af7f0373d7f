/*
 * Checks the printer and kkt task models side by side: load order, roles, lookups and the purge by
 * age. Helpers build INSERT statements for both task tables, and one ListModelCase runs them all.
 * In the tests that cover both models, a separately created KktTaskModel reads the same database.
 * Each model has to be reloaded before its list shows rows inserted this way, whereas the purge is
 * judged by what stays in the tables.
 */
#include "listmodelcase.h"
#include "logcapture.h"
#include "models/kkttaskmodel.h"
#include "models/printertaskmodel.h"
#include "testcaseregistry.h"

#include <QTest>

namespace {

// updatedAt goes in as raw SQL, so it can be a number, NULL or the expression from daysAgo; uuid
// and status are quoted by the statement. All values are passed to one arg call, which fills the
// markers together, so text inside one value isn't taken for another marker.
QString job(const QString &uuid, const QString &updatedAt, const QString &status = QStringLiteral("new"),
            int completed = 0)
{
    return QStringLiteral("INSERT INTO printer_task (uuid, name, body, printer_uuid, printer_name, terminal_user_id, "
                          "status, attempts, error_message, is_completed, completed_at, created_by, created_at, "
                          "updated_at) VALUES ('%1', 'Чек', '{\"a\":1}', 'pr', 'Кухня', 4, '%3', 2, 'нет бумаги', %4, "
                          "50, 7, 10, %2)")
        .arg(uuid, updatedAt, status, QString::number(completed));
}

// Takes updatedAt as raw SQL, like job. The remaining columns are fixed, and kktRoles expects
// exactly those values.
QString task(const QString &uuid, const QString &updatedAt)
{
    return QStringLiteral("INSERT INTO kkt_task_raw (uuid, kkt_task_uuid, kkt_uuid, kkt_name, name, body, answer, "
                          "error_code, error_message, is_completed, completed_at, created_by, created_at, updated_at) "
                          "VALUES ('%1', 'kt', 'kkt-1', 'Касса', 'print', '{}', '{\"ok\":true}', 3, 'сбой', 1, 60, 8, "
                          "10, %2)")
        .arg(uuid, updatedAt);
}

// Returns an SQL expression, not a time: SQLite works it out when the INSERT runs. daysAgo(3) uses
// the modifier '-3 day'. arg leaves %s alone because only numbered markers are replaced, and the
// cast is there because strftime returns text.
QString daysAgo(int days)
{
    return QStringLiteral("CAST(strftime('%s', 'now', '-%1 day') AS INTEGER)").arg(days);
}

} // namespace

class TestTaskModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Most recently changed first; rows without a change time last.
    void loadsNewestFirst()
    {
        // The same uuids get different change times in the two tables: 9, 5, NULL gives c, a, b
        // for the printer, and 8, 3, NULL gives c, b, a for the other model.
        ListModelCase<PrinterTaskModel> printer(
            {job("a", "5"), job("b", "NULL"), job("c", "9"), task("a", "NULL"), task("b", "3"), task("c", "8")});
        // The 1 is not a row count, as three jobs are loaded here.
        QCOMPARE(printer.reload(), 1);
        QCOMPARE(printer.listed(), QStringLiteral("c,a,b"));
        KktTaskModel kkt;
        // Attached after construction and before update(), so it counts just the resets of this
        // load.
        QSignalSpy resets(&kkt, &QAbstractItemModel::modelReset);
        awaitFuture(kkt.update());
        QCOMPARE(resets.size(), 1);
        QCOMPARE(roleColumn(kkt), QStringLiteral("c,b,a"));
    }

    void printerRoles()
    {
        ListModelCase<PrinterTaskModel> c({job("a", "5", "error")});
        c.reload();
        const QHash<int, QByteArray> names = c.model.roleNames();
        // The position sets the role number: entry i belongs to role 257 + i, so uuid is 257 and
        // updatedAt, the thirteenth, is 269. Both lists must keep the same order.
        const QList<QByteArray> expected{"uuid",         "taskName",    "jsonTask",  "printerName", "status",
                                         "attempts",     "terminalUserId", "isCompleted", "errorMessage",
                                         "completedAt",  "createdBy",   "createdAt", "updatedAt"};
        // Mostly the fixed values from job; the uuid, the status and the last value, 5, come from
        // the call above.
        const QVariantList values{QStringLiteral("a"), QStringLiteral("Чек"), QStringLiteral("{\"a\":1}"),
                                  QStringLiteral("Кухня"), QStringLiteral("error"), 2, 4, false,
                                  QStringLiteral("нет бумаги"), qint64(50), 7, qint64(10), qint64(5)};
        QCOMPARE(names.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(names.value(257 + i), expected.at(i));
            QCOMPARE(c.model.data(c.model.index(0), 257 + i), values.at(i));
        }
        // 270 is the first number past the thirteen roles.
        QVERIFY(!c.model.data(c.model.index(0), 270).isValid());
    }

    void kktRoles()
    {
        ListModelCase<KktTaskModel> c({task("a", "5")});
        c.reload();
        const QHash<int, QByteArray> names = c.model.roleNames();
        // Same pairing by position as in printerRoles. The stored kkt_task_uuid has no role, so
        // its value 'kt' doesn't appear below.
        const QList<QByteArray> expected{"uuid",        "kktUuid",      "kktName",     "taskName",  "jsonTask",
                                         "jsonAnswer",  "isCompleted",  "errorCode",   "errorMessage",
                                         "completedAt", "createdBy",    "createdAt",   "updatedAt"};
        const QVariantList values{QStringLiteral("a"), QStringLiteral("kkt-1"), QStringLiteral("Касса"),
                                  QStringLiteral("print"), QStringLiteral("{}"), QStringLiteral("{\"ok\":true}"), true,
                                  3, QStringLiteral("сбой"), qint64(60), 8, qint64(10), qint64(5)};
        QCOMPARE(names.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(names.value(257 + i), expected.at(i));
            QCOMPARE(c.model.data(c.model.index(0), 257 + i), values.at(i));
        }
        QVERIFY(!c.model.data(c.model.index(0), 270).isValid());
    }

    // Lookups by exact uuid; the failed jobs are the unfinished ones neither
    // waiting nor running.
    void lookups()
    {
        // new is waiting and run is in progress, so neither counts. done has the status error but
        // is completed, so it is left out too. odd has a status that is neither waiting nor
        // running, and therefore counts as failed.
        ListModelCase<PrinterTaskModel> printer({job("new", "1", "new"), job("run", "2", "in_progress"),
                                                 job("err", "3", "error"), job("done", "4", "error", 1),
                                                 job("odd", "5", "")});
        printer.reload();
        QStringList failed;
        for (const PrinterTask &t : printer.model.failedTasks())
            failed << t.uuid;
        // Follows the list order, newest change first: odd changed at 5, err at 3.
        QCOMPARE(failed, (QStringList{"odd", "err"}));
        QCOMPARE(printer.model.printerTaskByUuid(QStringLiteral("err")).attempts, 2);
        // Case matters, and a miss returns a task with an empty uuid, not an error.
        QCOMPARE(printer.model.printerTaskByUuid(QStringLiteral("ERR")).uuid, QString());

        // Goes into the printer case's database, which the model below reads as well; an empty
        // result means the statement ran without an error.
        QCOMPARE(execAll(printer.db, {task("Ab", "1")}), QString());
        KktTaskModel kkt;
        awaitFuture(kkt.update());
        QCOMPARE(kkt.kktTaskRawByUuid(QStringLiteral("Ab")).error_code, 3);
        QCOMPARE(kkt.kktTaskRawByUuid(QStringLiteral("ab")).uuid, QString());
    }

    // Rows changed longer ago than the day count go; rows without a change
    // time stay; a day count below 1 is refused (day 0 would take every row).
    void purgesByLastChange_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("kept");
        // With a limit of two days, the row changed three days ago goes and the one changed a day
        // ago stays.
        QTest::newRow("two days") << 2 << "fresh,never";
        QTest::newRow("day 0") << 0 << "fresh,never,old";
        QTest::newRow("negative") << -1 << "fresh,never,old";
    }
    void purgesByLastChange()
    {
        QFETCH(int, day);
        QFETCH(QString, kept);
        ListModelCase<PrinterTaskModel> printer({job("old", daysAgo(3)), job("fresh", daysAgo(1)), job("never", "NULL"),
                                                 task("old", daysAgo(3)), task("fresh", daysAgo(1)),
                                                 task("never", "NULL")});
        // Stops here if the setup SQL failed; otherwise missing rows could be mistaken for purged
        // ones.
        QCOMPARE(printer.error, QString());
        // Loaded before the purge so that the row count further down has a list to look at.
        printer.reload();
        KktTaskModel kkt;
        LogCapture log;
        awaitFuture(printer.model.removeOldEntity(day));
        awaitFuture(kkt.removeOldEntity(day));
        // The kept uuids are compared in alphabetical order, not in the order old, fresh, never in
        // which they were inserted.
        QCOMPARE(storedColumn(printer.db, QStringLiteral("printer_task"), QStringLiteral("uuid")), kept);
        QCOMPARE(storedColumn(printer.db, QStringLiteral("kkt_task_raw"), QStringLiteral("uuid")), kept);
        // The purge changes the table but not the loaded list: with two days, old is gone from
        // storage and the model still has three rows.
        QCOMPARE(printer.model.rowCount(), 3);
        // Each model logs its own refusal, hence two lines for 0 and -1 and none for 2.
        QCOMPARE(log.matching(QStringLiteral("op=remove status=refused")).size(), day < 1 ? 2 : 0);
    }
};

KV_TEST_GUILESS_MAIN(TestTaskModels)
#include "tst_taskmodels.moc"
