/*
 * Dispatches "open_shift" against a bench with a signed-in user and checks the shift row, its
 * amount rows, the journal, the announcements and the shifts held in the environment. Most cases
 * go through open(), which waits for the outcome; the overlap case starts two runs itself, and the
 * commit case builds the flow directly on a pool thread. Success and refusal are judged by the
 * same places, so a failed run has to leave all of them as they were. Setup comes before
 * clearSeen() and LogCapture, which would otherwise pick up its traces.
 */
#include "appcore/appcore.h"
#include "appcore/flowfactory.h"
#include "flowbench.h"
#include "futurewait.h"
#include "logcapture.h"
#include "shiftseed.h"
#include "testcaseregistry.h"

#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTest>

#include <limits>

using namespace ShiftSeed;

namespace {

// Sorted so that a journal body can be compared with a literal list position by position.
QStringList keysOf(const QJsonObject &body)
{
    QStringList keys = body.keys();
    keys.sort();
    return keys;
}

} // namespace

// Covers defaults, numbering, amounts, refusals and the ways a transaction can fail. The cases
// share no state beyond m_bench, which is new for each of them.
class TestOpenGeneralShiftFlow : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    // An empty object is a valid request: user, uuid, time and number all have defaults.
    FlowBench::Outcome open(const QJsonObject &args = {})
    {
        return m_bench->dispatch(QStringLiteral("open_shift"), args);
    }
    int count(const char *table) { return rowCount(*m_bench, table); }
    // Needed when the request gives no uuid, since the flow's only success value is a bool. Tests
    // that pass their own uuid read the row by it directly.
    QString newShiftUuid()
    {
        return m_bench->scalar("SELECT uuid FROM shift ORDER BY rowid DESC LIMIT 1").toString();
    }

private Q_SLOTS:
    // User 12 is the one the default shift must belong to. Tests that need other rights sign in
    // again, which replaces this user.
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        signIn(*m_bench, 12);
    }
    void cleanup() { m_bench.reset(); }

    // Without parameters: the current user's shift, a new uuid, the current
    // time, number 1 on an empty table, one journal row, no amounts; both
    // tables announced, the shift current and the personal shift cleared.
    void opensWithDefaults()
    {
        // An earlier personal shift is put in place so that its clearing can be seen; without it
        // the check for an empty uuid below would pass on its own.
        Shift personal;
        personal.setUuid(QStringLiteral("p-old"));
        personal.created_at = 1700000000;
        m_bench->env().personalShift.set(personal);
        m_bench->clearSeen();
        // Together with a second reading after the run, this brackets the creation time, so the
        // test needs no fixed clock.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const FlowBench::Outcome outcome = open();
        QVERIFY(outcome.ok);
        // Success returns exactly one value, the bool false, whereas the failure examined in
        // refusedCommitIsAFailure() returns two strings.
        QCOMPARE(outcome.values.size(), 1);
        QVERIFY(outcome.values.first().isBool() && !outcome.values.first().toBool());

        const QString uuid = newShiftUuid();
        QCOMPARE(uuid.size(), 36);
        QCOMPARE(shiftColumn(*m_bench, uuid, "type").toString(), "general");
        QCOMPARE(shiftColumn(*m_bench, uuid, "number").toInt(), 1);
        QCOMPARE(shiftColumn(*m_bench, uuid, "user_id").toInt(), 12);
        QCOMPARE(shiftColumn(*m_bench, uuid, "created_by").toInt(), 12);
        // An open shift has NULL here, not 0. The key still travels in the journal body, as the
        // list below shows.
        QVERIFY(shiftColumn(*m_bench, uuid, "closed_at").isNull());
        QCOMPARE(shiftColumn(*m_bench, uuid, "created_amount").toInt(), 0);
        const qint64 createdAt = shiftColumn(*m_bench, uuid, "created_at").toLongLong();
        QVERIFY(createdAt >= before && createdAt <= QDateTime::currentSecsSinceEpoch());
        // Both times must be the same value, not two readings of the clock.
        QCOMPARE(shiftColumn(*m_bench, uuid, "updated_at").toLongLong(), createdAt);
        QCOMPARE(count("shift_amount"), 0);

        const QList<Sync> rows = m_bench->journal(uuid);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(keysOf(rows.first().body),
                 QStringList({"closed_at", "created_amount", "created_at", "created_by", "created_comment",
                              "is_fiscal", "number", "parent_uuid", "type", "updated_at", "user_id", "uuid"}));
        QCOMPARE(m_bench->journalCount(), 1);
        // The order board follows the new general shift.
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"shift", "shift_amount"}, {"order"}}));
        QCOMPARE(m_bench->inserted.size(), 1);

        // Retries while events are processed, because the environment may be updated only after
        // the outcome has arrived. Once the general shift is there, the checks that follow expect
        // the personal one to be gone already.
        QTRY_COMPARE(m_bench->env().generalShift.get().uuidValue(), uuid);
        QVERIFY(m_bench->env().generalShift.get().isOpen());
        QVERIFY(m_bench->env().personalShift.get().uuidValue().isEmpty());
        // The model too is filled with a delay, hence the retry; the new shift has to stand in the
        // first row.
        QTRY_COMPARE(m_bench->env().shiftModel.indexOfUuid(uuid), 0);
    }

    // Given parameters are stored as given; the number follows the most
    // recently created general shift, not the largest number.
    void parametersAndNumbering_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<int>("number");
        QTest::newRow("after the latest created") << QJsonObject{} << 6;
        QTest::newRow("number given, even a taken one") << QJsonObject{{"number", 7}} << 7;
    }
    void parametersAndNumbering()
    {
        QFETCH(QJsonObject, args);
        QFETCH(int, number);
        // The three shifts are closed, or the opening would be refused. The latest general one is
        // g-5, so the next number is 5 + 1 = 6; the largest general number would give 8, and the
        // personal shift, though newer, 10.
        storeShift(*m_bench, "g-7", "general", 7, 100, 150);
        storeShift(*m_bench, "g-5", "general", 5, 200, 250);
        storeShift(*m_bench, "p-9", "personal", 9, 300, 350, 12, "g-5");
        // Added to both rows, so the only difference between them is whether "number" is present.
        args.insert("uuid", "g-new");
        args.insert("open_date", 1700000500);
        args.insert("comment", "утро");
        QVERIFY(open(args).ok);
        QCOMPARE(shiftColumn(*m_bench, "g-new", "number").toInt(), number);
        QCOMPARE(shiftColumn(*m_bench, "g-new", "created_at").toLongLong(), 1700000500);
        QCOMPARE(shiftColumn(*m_bench, "g-new", "created_comment").toString(), "утро");
    }

    // One amount row per object element; a missing amount counts 0; the
    // total is the opening amount.
    void cashBalance()
    {
        // The text "x" is skipped, the other four elements each give a row, even those with amount
        // 0 or none. The total is 2500 + 0 + 0 + 0 = 2500.
        const QJsonArray balance{QJsonObject{{"amount", 2500}, {"legal_entity_id", 2}}, "x",
                                 QJsonObject{{"legal_entity_id", 3}}, QJsonObject{{"amount", 0}, {"legal_entity_id", 4}},
                                 QJsonObject{{"legal_entity_id", 5}}};
        QVERIFY(open({{"uuid", "g-cash"}, {"cash_balance_json", balance}}).ok);
        QCOMPARE(shiftColumn(*m_bench, "g-cash", "created_amount").toInt(), 2500);
        // Joining the three columns into one text lets a single comparison cover entity, amount
        // and type; the ORDER BY makes the sequence predictable.
        const QVariantList amounts = m_bench->column(
            "SELECT legal_entity_id || ':' || amount || ':' || type FROM shift_amount WHERE shift_uuid = 'g-cash' "
            "ORDER BY legal_entity_id");
        QCOMPARE(amounts, QVariantList({"2:2500:created", "3:0:created", "4:0:created", "5:0:created"}));
        // One row for the shift and four for the amounts.
        QCOMPARE(m_bench->journalCount(), 5);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM sync WHERE name = 'shift_amount'").toInt(), 4);
    }

    // Nothing is written when the rule, the stored shifts, the user list, the
    // user's rights or the amounts refuse; one failure line names the reason.
    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        const QString title = QStringLiteral("Невозможно открыть смену!");
        QTest::newRow("not the main terminal") << "secondary" << QJsonObject{} << title
                                               << "Открывать смену можно только на главном терминале";
        // The two "open" rows differ in where the shift is found: held by the environment, or only
        // stored. Both must refuse with the same words, so neither source may be left unchecked.
        QTest::newRow("open in the environment") << "envOpen" << QJsonObject{} << title << "Общая смена уже открыта";
        QTest::newRow("open in the database") << "storedOpen" << QJsonObject{} << title << "Общая смена уже открыта";
        // Here the reason is the message itself and the description is empty, unlike the refusals
        // that use the common title.
        QTest::newRow("unknown user") << "" << QJsonObject{{"user_id", 99}} << "Пользователь не найден!" << "";
        // A null is not the same as a missing key: leaving "user_id" out means the current user,
        // while null is refused as a wrong value.
        QTest::newRow("user id null") << "" << QJsonObject{{"user_id", QJsonValue()}} << "Неверные данные"
                                      << "user_id";
        // Two reasons apply at once, and the open shift must win: the user is looked up only after
        // the shift rule.
        QTest::newRow("refusal before the user") << "envOpen" << QJsonObject{{"user_id", 99}} << title
                                                 << "Общая смена уже открыта";
        QTest::newRow("right refused") << "noRights" << QJsonObject{} << title << "Недостаточно прав";
        QTest::newRow("another member without the right")
            << "other" << QJsonObject{{"user_id", 40}} << title << "Недостаточно прав для смены другого сотрудника";
        QTest::newRow("empty uuid") << "" << QJsonObject{{"uuid", ""}} << title << "Не указан uuid смены";
        // An amount that is not whole minor units an amount field holds is no amount.
        const QList<QPair<const char *, QJsonValue>> badAmounts{
            {"null", QJsonValue::Null}, {"text", "700"},   {"boolean", true},
            {"fraction", 10.5},         {"2^31", 2147483648.0}, {"3e9", 3000000000.0},
            {"NaN", std::numeric_limits<double>::quiet_NaN()}};
        // The first amount is valid, so one bad element is enough to refuse the whole request.
        // 2^31 is the first value beyond the largest 32-bit int, 2147483647.
        for (const auto &[name, value] : badAmounts)
            QTest::addRow("amount %s", name)
                << "" << QJsonObject{{"cash_balance_json", QJsonArray{QJsonObject{{"amount", 2500}}, QJsonObject{{"amount", value}}}}}
                << "Неверные данные" << "amount";
        // Each amount fits on its own, but 2147483647 + 1 does not. This is found while adding up,
        // so it is the flow's own refusal with the common title, not a refused value.
        QTest::newRow("total out of range")
            << ""
            << QJsonObject{{"cash_balance_json",
                            QJsonArray{QJsonObject{{"amount", 2147483647}}, QJsonObject{{"amount", 1}}}}}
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
        if (setup == "envOpen")
            m_bench->openShift(QStringLiteral("g-env"));
        if (setup == "storedOpen")
            storeShift(*m_bench, "g-stored", "general", 4, 1700000000);
        if (setup == "noRights")
            signIn(*m_bench, 13, noRights());
        // User 40 has to be known, so that the refusal comes from the missing right and not from
        // the user lookup. The signed-in user 13 may handle only their own shifts.
        if (setup == "other") {
            addUser(*m_bench, 40);
            signIn(*m_bench, 13, ownShiftsOnly());
        }
        // Read after the setup, which may itself have stored a shift or placed one in the
        // environment; the checks below compare against these values, not against zero.
        const int shiftsBefore = count("shift");
        const Shift heldBefore = m_bench->env().generalShift.get();
        m_bench->clearSeen();
        LogCapture log;
        const FlowBench::Outcome outcome = open(args);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.description, description);
        QCOMPARE(count("shift"), shiftsBefore);
        QCOMPARE(count("shift_amount"), 0);
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
        // A refusal must keep the shift already held, as in the "envOpen" rows, and not merely
        // avoid setting a new one.
        QCOMPARE(m_bench->env().generalShift.get().uuidValue(), heldBefore.uuidValue());
        // A value its key does not admit is refused before the flow is made.
        if (message == QStringLiteral("Неверные данные")) {
            // The flow does not exist yet at this point, so there is no flow line to look for and
            // the test ends here.
            QCOMPARE(log.matching("reason=refused-value").size(), 1);
            return;
        }
        const auto lines = log.matching("[FLOW][OPENGENERALSHIFT]");
        QCOMPARE(lines.size(), 1);
        // The whole line is compared, so the description stays in it as desc="" even when it is
        // empty, as for the unknown user.
        QCOMPARE(lines.first().message, QStringLiteral("[FLOW][OPENGENERALSHIFT] status=error msg=\"%1\" desc=\"%2\"")
                                            .arg(message, description));
        QCOMPARE(lines.first().level, int(LogWarning));
        // Names the first lambda inside run() as the place that logs; moving the log call changes
        // this text.
        QCOMPARE(lines.first().function, QStringLiteral("OpenGeneralShiftFlow::run::<lambda_1>::operator ()"));
        QCOMPARE(lines.first().file, QStringLiteral("opengeneralshiftflow.cpp"));
    }

    // With the right over other members' shifts, a shift is opened on another member's behalf.
    void opensForAnotherMemberWithTheRight()
    {
        // Without this entry user 40 would be refused as not found, like user 99 above. The right
        // itself comes with the sign-in made in init().
        addUser(*m_bench, 40);
        QVERIFY(open({{"uuid", "g-40"}, {"user_id", 40}}).ok);
        QCOMPARE(shiftColumn(*m_bench, "g-40", "user_id").toInt(), 40);
    }

    // A journal write that fails takes the shift back with it: the shift is
    // never stored without its journal row, nothing is announced or made current.
    void failedJournalLeavesNothing()
    {
        // With the table gone, the journal write fails inside the flow. The journal can then no
        // longer be counted either, so this test looks at the shift and amount tables instead.
        m_bench->exec("DROP TABLE sync");
        m_bench->clearSeen();
        // An amount is included so that rows of both tables have to be taken back.
        const FlowBench::Outcome outcome =
            open({{"uuid", "g-lost"}, {"cash_balance_json", QJsonArray{QJsonObject{{"amount", 5}}}}});
        QVERIFY(!outcome.ok);
        QCOMPARE(count("shift"), 0);
        QCOMPARE(count("shift_amount"), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
        QVERIFY(m_bench->env().generalShift.get().uuidValue().isEmpty());
        QTest::qWait(50); // a negative check: nothing the failed run left queued places the shift
        QCOMPARE(m_bench->env().shiftModel.indexOfUuid("g-lost"), -1);
    }

    // A commit the database refuses (a constraint checked only at the commit)
    // is the flow's failure: nothing stays stored, journalled or current.
    void refusedCommitIsAFailure()
    {
        m_bench->exec("CREATE TABLE parent_probe (id INTEGER PRIMARY KEY)");
        // A deferred reference is not checked when the row is inserted but at the commit, which
        // lets every statement of the flow succeed first.
        m_bench->exec("CREATE TABLE child_probe (parent_id INTEGER REFERENCES parent_probe(id) "
                      "DEFERRABLE INITIALLY DEFERRED)");
        // Each new shift adds a child row pointing to parent 7, which does not exist, so the
        // commit is bound to fail once foreign keys are enforced.
        m_bench->exec("CREATE TRIGGER dangling AFTER INSERT ON shift BEGIN INSERT INTO child_probe VALUES (7); END");
        AppEnv *env = &m_bench->env();
        const AppServices services = m_bench->core().appServices();
        // SQLite keeps foreign_keys per connection and ignores a change inside a transaction.
        // Switching it on, running the flow and switching it off therefore happen in one job on
        // one thread, outside the flow's transaction; dispatch() would give no such hold on where
        // the flow runs.
        const QList<QJSValue> result = runOnPool([env, services] {
            AsyncSQLQuery::execSync(QStringLiteral("PRAGMA foreign_keys = ON"), false);
            std::unique_ptr<IFlow> flow(FlowFactory::create("open_shift", env, services, {{"uuid", "g-x"}}));
            // result() blocks until the run has finished, so the flow object outlives its own work
            // and the setting is not switched back too early.
            const QList<QJSValue> values = flow->run().result();
            AsyncSQLQuery::execSync(QStringLiteral("PRAGMA foreign_keys = OFF"), false);
            return values;
        });
        FlowBench::settle();
        // The raw result of a failure is a pair of message and description, which the bench
        // otherwise unpacks into an Outcome.
        QCOMPARE(result.size(), 2);
        QCOMPARE(result.first().toString(), QStringLiteral("Ошибка транзакции"));
        // A commit refused for a deferred reference leaves the SQLite transaction open, so these
        // rows vanish only through an explicit rollback.
        QCOMPARE(count("shift"), 0);
        QCOMPARE(count("child_probe"), 0);
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->env().generalShift.get().uuidValue().isEmpty());
    }

    // Two openings started together: the transactions take turns, the second
    // finds the first one's shift stored and open, so one general shift is stored.
    void overlappingOpeningsStoreOneShift()
    {
        // Both runs are started before either is awaited, and each has its own uuid, so the
        // refusal comes from the open shift and not from a duplicate key.
        QFuture<FlowResult> first = m_bench->start("open_shift", {{"uuid", "g-a"}});
        QFuture<FlowResult> second = m_bench->start("open_shift", {{"uuid", "g-b"}});
        const FlowBench::Outcome a = FlowBench::await(first);
        const FlowBench::Outcome b = FlowBench::await(second);
        // Either run may win, so the test counts the successes and then takes the description from
        // whichever one lost.
        QCOMPARE(int(a.ok) + int(b.ok), 1);
        QCOMPARE((a.ok ? b : a).description, QStringLiteral("Общая смена уже открыта"));
        QCOMPARE(count("shift"), 1);
        // No amounts are given, so a single journal row is the winner's shift and the loser has
        // added nothing.
        QCOMPARE(m_bench->journalCount(), 1);
    }
};

KV_TEST_GUILESS_MAIN(TestOpenGeneralShiftFlow)
#include "tst_opengeneralshiftflow.moc"
