/*
 * Checks the closing of a general shift by dispatching "close_shift" on a bench and reading back
 * what it leaves behind: stored shifts, amount rows, journal, announced tables, the shifts held in
 * the environment and the log. Every test starts from the same seeded shifts, changes the state
 * where its case needs it, calls close() and compares. Successful closings are covered with and
 * without parameters, then refusals as a data table, then failing database writes, after which
 * nothing may stay half closed. The environment is mostly polled after a success, while the
 * database is compared directly.
 */
#include "appcore/appenv.h"
#include "flowbench.h"
#include "logcapture.h"
#include "orderfixture.h"
#include "shiftseed.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTest>

using namespace ShiftSeed;

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. The helpers therefore stay in the plain private section, where they are
// not taken for tests.
class TestCloseGeneralShiftFlow : public QObject
{
    Q_OBJECT
private:
    // Lives from init() to cleanup() and is null outside them, so no stored row or held shift
    // passes from one test, or one data row, to the next.
    std::unique_ptr<FlowBench> m_bench;

    FlowBench::Outcome close(const QJsonObject &args = {})
    {
        return m_bench->dispatch(QStringLiteral("close_shift"), args);
    }
    int count(const char *table) { return rowCount(*m_bench, table); }
    // The general shift "g-1" open and current, two open personal shifts
    // under it, one closed one, and an open one of another general shift.
    void seedShifts()
    {
        openGeneral(*m_bench);
        storeShift(*m_bench, "p-1", "personal", 1, 1700000100, QVariant(), 12, "g-1");
        storeShift(*m_bench, "p-2", "personal", 1, 1700000200, QVariant(), 13, "g-1");
        // The one shift with a closing time before any test acts. The checks that count shifts
        // with closed_at set and expect 1 after a failure rely on it.
        storeShift(*m_bench, "p-closed", "personal", 2, 1700000300, 1700000400, 12, "g-1");
        // Belongs to user 12 just as "p-1" does but hangs under "g-0", so it shows that the parent
        // shift, not the user, decides what is closed.
        storeShift(*m_bench, "p-other", "personal", 3, 1700000500, QVariant(), 12, "g-0");
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        signIn(*m_bench, 12);
        seedShifts();
        // Comes after signing in and seeding, so that what the bench has recorded by the time of
        // the checks stems from the closing.
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // Without parameters: the open personal shifts get closed_at (their
    // updated_at stays), the general shift closed_at and updated_at, no
    // amounts; three journal rows, personal first; only "shift_amount" announced.
    void closesWithDefaults()
    {
        // With no close_date the flow takes the current time, so the stored value must lie between
        // two clock readings, both in whole seconds.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const FlowBench::Outcome outcome = close();
        QVERIFY(outcome.ok);
        QCOMPARE(outcome.values.size(), 1);
        // The type is checked as well because toBool() also gives false for a value that is not a
        // boolean.
        QVERIFY(outcome.values.first().isBool() && !outcome.values.first().toBool());
        const qint64 closedAt = shiftColumn(*m_bench, "g-1", "closed_at").toLongLong();
        QVERIFY(closedAt >= before && closedAt <= QDateTime::currentSecsSinceEpoch());
        QCOMPARE(shiftColumn(*m_bench, "g-1", "updated_at").toLongLong(), closedAt);
        QCOMPARE(shiftColumn(*m_bench, "g-1", "is_fiscal").toInt(), 0);
        QCOMPARE(shiftColumn(*m_bench, "g-1", "closed_amount").toInt(), 0);
        for (const char *personal : {"p-1", "p-2"}) {
            QCOMPARE(shiftColumn(*m_bench, personal, "closed_at").toLongLong(), closedAt);
            QVERIFY(shiftColumn(*m_bench, personal, "updated_at").toLongLong() < closedAt);
        }
        QCOMPARE(shiftColumn(*m_bench, "p-closed", "closed_at").toLongLong(), 1700000400);
        QVERIFY(shiftColumn(*m_bench, "p-other", "closed_at").isNull());
        QCOMPARE(count("shift_amount"), 0);
        // The order of the two personal rows is left open: mid(2) skips them and demands that
        // "g-1" is the third and last.
        QCOMPARE(m_bench->column("SELECT entity_uuid FROM sync ORDER BY id").mid(2), QVariantList({"g-1"}));
        QCOMPARE(m_bench->journalCount(), 3);
        QVERIFY(m_bench->journal("p-1").first().body.contains("closed_at"));
        QVERIFY(!m_bench->journal("p-1").first().body.contains("closed_amount"));
        // The order board follows the closed general shift.
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"shift_amount"}, {"order"}}));
        // The held shift may change only after dispatch has returned, hence the polling instead of
        // a single check.
        QTRY_VERIFY(!m_bench->env().generalShift.get().isOpen());
        QCOMPARE(m_bench->env().generalShift.get().uuidValue(), QStringLiteral("g-1"));
    }

    // Closed in the second it was opened: the environment holds it closed,
    // though its update time did not move, and so does the held personal shift.
    void closedInItsOpeningSecond()
    {
        Shift personal;
        personal.setUuid(QStringLiteral("p-1"));
        personal.created_at = 1700000100;
        personal.updated_at = 1700000000;
        m_bench->env().personalShift.set(personal);
        // The closing time equals the updated_at already held, so a comparison of update times
        // alone would see nothing new in either shift.
        QVERIFY(close({{"close_date", 1700000000}}).ok);
        QCOMPARE(shiftColumn(*m_bench, "g-1", "updated_at").toLongLong(), 1700000000);
        QTRY_VERIFY(!m_bench->env().generalShift.get().isOpen());
        QCOMPARE(m_bench->env().generalShift.get().updated_at, 1700000000);
        QVERIFY(!m_bench->env().personalShift.get().isOpen());
    }

    // Closing amounts, the comment and a given closing time; the amount rows
    // keep the current time.
    void amountsAndParameters()
    {
        // Three kinds of entry: a full one, a string that is no object and gets no row, and an
        // object without an amount, which counts as 0. The total is thus 2500 + 0 = 2500.
        const QJsonArray balance{QJsonObject{{"amount", 2500}, {"legal_entity_id", 2}}, "x",
                                 QJsonObject{{"legal_entity_id", 3}}};
        QVERIFY(close({{"close_date", 1700009999}, {"comment", "вечер"}, {"cash_balance_json", balance}}).ok);
        QCOMPARE(shiftColumn(*m_bench, "g-1", "closed_at").toLongLong(), 1700009999);
        QCOMPARE(shiftColumn(*m_bench, "g-1", "updated_at").toLongLong(), 1700009999);
        QCOMPARE(shiftColumn(*m_bench, "p-2", "closed_at").toLongLong(), 1700009999);
        QCOMPARE(shiftColumn(*m_bench, "g-1", "closed_amount").toInt(), 2500);
        QCOMPARE(shiftColumn(*m_bench, "g-1", "closed_comment").toString(), "вечер");
        // In SQL, joining with NULL gives NULL, so "3:0:closed" also proves that the missing
        // amount is stored as 0.
        QCOMPARE(m_bench->column("SELECT legal_entity_id || ':' || amount || ':' || type FROM shift_amount "
                                 "WHERE shift_uuid = 'g-1' ORDER BY legal_entity_id"),
                 QVariantList({"2:2500:closed", "3:0:closed"}));
        // MIN covers both rows: even the older one must be later than the given closing time,
        // which lies in the past.
        QVERIFY(m_bench->scalar("SELECT MIN(created_at) FROM shift_amount").toLongLong() > 1700009999);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM sync WHERE name = 'shift_amount'").toInt(), 2);
    }

    // The current personal shift, when open, is held closed afterwards; a
    // closed one is left as it is.
    void heldPersonalShift_data()
    {
        QTest::addColumn<qint64>("heldClosedAt");
        QTest::addColumn<qint64>("expected");
        // A closed_at of 0 means open in a held shift, while the stored rows use NULL for it.
        QTest::newRow("open") << qint64(0) << qint64(1700009999);
        QTest::newRow("already closed") << qint64(1700000400) << qint64(1700000400);
    }
    void heldPersonalShift()
    {
        QFETCH(qint64, heldClosedAt);
        QFETCH(qint64, expected);
        Shift held;
        held.setUuid(QStringLiteral("p-1"));
        held.created_at = 1700000100;
        held.updated_at = 1700000100;
        held.closed_at = heldClosedAt;
        m_bench->env().personalShift.set(held);
        QVERIFY(close({{"close_date", 1700009999}}).ok);
        QTRY_COMPARE(m_bench->env().personalShift.get().closed_at, expected);
    }

    // The setup column names a state that refusals() prepares before closing; an empty one leaves
    // the seeded state, so that the arguments alone cause the refusal.
    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        const QString title = QStringLiteral("Невозможно закрыть смену");
        QTest::newRow("not the main terminal") << "secondary" << QJsonObject{} << title
                                               << "Закрывать смену можно только на главном терминале";
        QTest::newRow("unpaid order") << "unpaid" << QJsonObject{} << title << "Не закрыты заказы: 15";
        // Order 12 has an unpaid receipt and is listed with the receipts only, although it is
        // unpaid itself; order 15 has no receipt and is listed as not closed.
        QTest::newRow("unpaid receipt first")
            << "unpaidReceipt" << QJsonObject{} << title << "Не оплачены чеки в заказах: 12\nНе закрыты заказы: 15";
        QTest::newRow("unknown user") << "" << QJsonObject{{"user_id", 99}} << "Пользователь не найден" << "";
        QTest::newRow("right refused") << "noRights" << QJsonObject{} << title << "Недостаточно прав";
        QTest::newRow("no general shift") << "noShift" << QJsonObject{} << title << "Общая смена не найдена";
        QTest::newRow("general shift held but not stored") << "unstored" << QJsonObject{} << title << "Общая смена не найдена";
        QTest::newRow("fractional amount") << ""
                                           << QJsonObject{{"cash_balance_json", QJsonArray{QJsonObject{{"amount", 10.5}}}}}
                                           << "Неверные данные" << "amount";
        // An explicit null is refused, whereas an absent amount is accepted as 0 in
        // amountsAndParameters().
        QTest::newRow("null amount") << "" << QJsonObject{{"cash_balance_json", QJsonArray{QJsonObject{{"amount", QJsonValue()}}}}}
                                     << "Неверные данные" << "amount";
        // Each amount fits a 32-bit integer, but the sum 2147483000 + 1000 = 2147484000 exceeds
        // 2147483647, so it is the total that is refused.
        QTest::newRow("total out of range")
            << ""
            << QJsonObject{{"cash_balance_json",
                            QJsonArray{QJsonObject{{"amount", 2147483000}}, QJsonObject{{"amount", 1000}}}}}
            << title << "Сумма вне допустимого диапазона";
    }
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QJsonObject, args);
        QFETCH(QString, message);
        QFETCH(QString, description);
        if (setup == "secondary")
            m_bench->env().terminalConfig.set(TermianlConfig(QJsonObject{{"is_master", false}}));
        // The prefix also matches "unpaidReceipt", which therefore gets order 15 here and order 12
        // with its receipt below.
        if (setup.startsWith("unpaid"))
            m_bench->exec("INSERT INTO `order` (uuid, number, shift_uuid, is_paid) VALUES ('o', '15', 'g-1', 0)");
        if (setup == "unpaidReceipt") {
            m_bench->exec("INSERT INTO `order` (uuid, number, shift_uuid, is_paid) VALUES ('o-12', '12', 'g-1', 0)");
            m_bench->exec("INSERT INTO receipt (uuid, order_uuid, shift_uuid, type, is_paid) "
                          "VALUES ('r-12', 'o-12', 'g-1', 'full', 0)");
        }
        if (setup == "noRights")
            signIn(*m_bench, 14, noRights());
        // The stored shifts decide, whatever the environment holds.
        if (setup == "noShift" || setup == "unstored")
            m_bench->exec("DELETE FROM shift WHERE type = 'general'");
        // "unstored" skips this step and keeps "g-1" in the environment, yet has to end in the
        // same refusal.
        if (setup == "noShift")
            m_bench->env().generalShift.set(Shift());
        m_bench->clearSeen();
        LogCapture log;
        const FlowBench::Outcome outcome = close(args);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.description, description);
        // The one closed shift is the seeded "p-closed"; a second would mean that a refused
        // closing had written something.
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM shift WHERE closed_at IS NOT NULL").toInt(), 1);
        QCOMPARE(count("shift_amount"), 0);
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
        // A value its key does not admit is refused before the flow is made.
        if (message == QStringLiteral("Неверные данные")) {
            QCOMPARE(log.matching("reason=refused-value").size(), 1);
            return;
        }
        const auto lines = log.matching("[FLOW][CLOSEGENERALSHIFT]");
        QCOMPARE(lines.size(), 1);
        // The line stays one line: a line feed of the refusal is escaped.
        QCOMPARE(lines.first().message, QStringLiteral("[FLOW][CLOSEGENERALSHIFT] status=error msg=\"%1\" desc=\"%2\"")
                                            .arg(message, QString(description).replace("\n", "\\n")));
        // Pins the place the line is logged from, a lambda inside run(); moving the log call means
        // changing this text.
        QCOMPARE(lines.first().function, QStringLiteral("CloseGeneralShiftFlow::run::<lambda_1>::operator ()"));
    }

    // A journal write that fails takes the closing back: no shift stays
    // closed without its journal row, the general shift stays current and open.
    void failedJournalLeavesTheShiftsOpen()
    {
        // The journal rows live in this table, so writing them fails. The amount of 5 is passed so
        // that an amount row is at stake too, and the count of 0 below shows that none remains.
        m_bench->exec("DROP TABLE sync");
        const FlowBench::Outcome outcome = close({{"cash_balance_json", QJsonArray{QJsonObject{{"amount", 5}}}}});
        QVERIFY(!outcome.ok);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM shift WHERE closed_at IS NOT NULL").toInt(), 1);
        QCOMPARE(count("shift_amount"), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
        QTest::qWait(50); // a negative check: nothing the failed run left queued closes the shift
        QVERIFY(m_bench->env().generalShift.get().isOpen());
    }

    // A failed write of the shift rows is a failure too: nothing is journalled.
    void failedShiftWriteIsNotJournalled()
    {
        // Only the row of "g-1" is rejected, so the personal shifts could be written and must
        // still not stay closed. The trigger fires on INSERT: the test depends on shifts being
        // saved that way, as a plain UPDATE would pass it by.
        m_bench->exec("CREATE TRIGGER no_close BEFORE INSERT ON shift WHEN NEW.uuid = 'g-1' "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        const FlowBench::Outcome outcome = close();
        QVERIFY(!outcome.ok);
        QCOMPARE(m_bench->journalCount(), 0);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM shift WHERE closed_at IS NOT NULL").toInt(), 1);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
KV_TEST_GUILESS_MAIN(TestCloseGeneralShiftFlow)
#include "tst_closegeneralshiftflow.moc"
