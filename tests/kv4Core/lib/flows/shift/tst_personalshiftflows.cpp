/*
 * Runs the flows that open and close a personal shift on a test bench and checks their answers,
 * the stored rows, the journal, the announced tables and the current shift held in the
 * environment. Each test starts with user 12 signed in and general shift g-1 open, and calls the
 * flows through open() and close(). The answer of a flow and the change of the current shift can
 * come at different moments, so the tests poll for the second. Refusals are checked from both
 * sides: the texts returned, and the absence of any stored trace.
 */
#include "appcore/appenv.h"
#include "flowbench.h"
#include "logcapture.h"
#include "shiftseed.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QTest>

using namespace ShiftSeed;

class TestPersonalShiftFlows : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    // The arguments go to the flow untouched, so a key that a test leaves out is really absent and
    // the flow has to fall back to its own default.
    FlowBench::Outcome open(const QJsonObject &args = {})
    {
        return m_bench->dispatch(QStringLiteral("open_personal_shift"), args);
    }
    FlowBench::Outcome close(const QJsonObject &args = {})
    {
        return m_bench->dispatch(QStringLiteral("close_personal_shift"), args);
    }
    int shiftCount() { return rowCount(*m_bench, "shift"); }
    // An open personal shift of the signed-in user under g-1, stored and current.
    void holdPersonal(const QString &uuid)
    {
        // The owner is read from the environment, so a test that wants another user must call
        // signIn() before this method.
        const int userId = m_bench->env().user.get().id;
        // The null QVariant is the closing time, which makes the row an open shift. Row and held
        // object carry the same uuid, owner, parent and times, so the flows see one consistent
        // shift wherever they look.
        storeShift(*m_bench, uuid, "personal", 1, 1700000000, QVariant(), userId, "g-1");
        Shift held;
        held.setUuid(uuid);
        held.type = QStringLiteral("personal");
        held.user_id = userId;
        held.parent_uuid = QStringLiteral("g-1");
        held.created_at = 1700000000;
        held.updated_at = 1700000000;
        m_bench->env().personalShift.set(held);
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        signIn(*m_bench, 12);
        openGeneral(*m_bench);
        // Forgets the announcements caused by the preparation, so that tablesChanged later holds
        // just those of the flow under test. Journal rows are not removed by this call.
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // Without parameters: the current user's personal shift under the current
    // general shift, numbered 1, one journal row, "shift" announced, made current.
    void opensWithDefaults()
    {
        const FlowBench::Outcome outcome = open();
        QVERIFY(outcome.ok);
        QCOMPARE(outcome.values.size(), 1);
        // isBool() is checked first because toBool() alone would also give false for an undefined
        // value.
        QVERIFY(outcome.values.first().isBool() && !outcome.values.first().toBool());
        // No uuid was passed, so the flow has to make one. The row is found by its type, and 36
        // characters is the length of a uuid with hyphens and without braces.
        const QString uuid = m_bench->scalar("SELECT uuid FROM shift WHERE type = 'personal'").toString();
        QCOMPARE(uuid.size(), 36);
        QCOMPARE(shiftColumn(*m_bench, uuid, "parent_uuid").toString(), "g-1");
        QCOMPARE(shiftColumn(*m_bench, uuid, "number").toInt(), 1);
        QCOMPARE(shiftColumn(*m_bench, uuid, "user_id").toInt(), 12);
        QCOMPARE(shiftColumn(*m_bench, uuid, "created_by").toInt(), 12);
        QVERIFY(shiftColumn(*m_bench, uuid, "closed_at").isNull());
        QCOMPARE(m_bench->journal(uuid).size(), 1);
        QCOMPARE(m_bench->journalCount(), 1);
        // One set with one name: the whole opening is announced once, not once per write.
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"shift"}}));
        QTRY_COMPARE(m_bench->env().personalShift.get().uuidValue(), uuid);
        QVERIFY(m_bench->env().personalShift.get().isOpen());
    }

    // Numbers count per user and across general shifts; a given number is stored as given.
    void numbering_data()
    {
        // User 12 already has a closed shift numbered 4 under g-0, so the next one is 4 + 1 = 5
        // although the general shift is now g-1. User 13 has none and gets 1. The given 2 is kept
        // even though it is below 4.
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<int>("number");
        QTest::newRow("continues across general shifts") << QJsonObject{} << 5;
        QTest::newRow("another user starts at 1") << QJsonObject{{"user_id", 13}} << 1;
        QTest::newRow("given") << QJsonObject{{"number", 2}} << 2;
    }
    void numbering()
    {
        QFETCH(QJsonObject, args);
        QFETCH(int, number);
        addUser(*m_bench, 13);
        storeShift(*m_bench, "p-old", "personal", 4, 100, 200, 12, "g-0");
        // A fixed uuid lets the new row be told apart from p-old when the number is read back.
        args.insert("uuid", "p-new");
        QVERIFY(open(args).ok);
        QCOMPARE(shiftColumn(*m_bench, "p-new", "number").toInt(), number);
    }

    void openRefusals_data()
    {
        // The setup column names the preparation that openRefusals() carries out; the description
        // is the one text that differs from case to case.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("description");
        QTest::newRow("no general shift") << "noGeneral" << QJsonObject{} << "Общая смена еще не открыта";
        QTest::newRow("held personal shift open") << "held" << QJsonObject{} << "Личная смена уже открыта";
        QTest::newRow("stored personal shift open") << "stored" << QJsonObject{} << "Личная смена уже открыта";
        QTest::newRow("right refused") << "noRights" << QJsonObject{} << "Недостаточно прав";
        QTest::newRow("another member without the right")
            << "ownOnly" << QJsonObject{{"user_id", 40}} << "Недостаточно прав для смены другого сотрудника";
        QTest::newRow("empty uuid") << "" << QJsonObject{{"uuid", ""}} << "Не указан uuid смены";
    }
    void openRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(QJsonObject, args);
        QFETCH(QString, description);
        if (setup == "noGeneral") {
            // The general shift is taken away both from the table and from the environment, so
            // neither source can still offer g-1.
            m_bench->exec("DELETE FROM shift");
            m_bench->env().generalShift.set(Shift());
        }
        if (setup == "held")
            holdPersonal(QStringLiteral("p-held"));
        // Here just the row exists and the environment holds no personal shift, so the refusal has
        // to come from reading the table. The "held" case sets both.
        if (setup == "stored")
            storeShift(*m_bench, "p-stored", "personal", 1, 1700000100, QVariant(), 12, "g-1");
        if (setup == "noRights")
            signIn(*m_bench, 14, noRights());
        // User 14 may handle just their own shifts, while the arguments of this row ask for user
        // 40.
        if (setup == "ownOnly")
            signIn(*m_bench, 14, ownShiftsOnly());
        // Counted after the preparation, which changes the number of rows: "held" starts from two
        // (g-1 and p-held), "noGeneral" from none.
        const int before = shiftCount();
        m_bench->clearSeen();
        LogCapture log;
        const FlowBench::Outcome outcome = open(args);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, QStringLiteral("Невозможно открыть личную смену!"));
        QCOMPARE(outcome.description, description);
        QCOMPARE(shiftCount(), before);
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
        const auto lines = log.matching("[FLOW][OPENPERSONALSHIFT] status=error");
        QCOMPARE(lines.size(), 1);
        // The error is logged from the first lambda inside run(). Moving the report to another
        // function, or adding a lambda before it, changes this text.
        QCOMPARE(lines.first().function, QStringLiteral("OpenPersonalShiftFlow::run::<lambda_1>::operator ()"));
    }

    // Closing after an opening: the row gets closed_at and updated_at, the
    // result is the empty list, the current personal shift is no longer open.
    void closesTheCurrentOne()
    {
        QVERIFY(open({{"uuid", "p-1"}, {"open_date", 1700000100}}).ok);
        // close() below names no uuid and so works on the current shift. Without this wait it
        // could run before p-1 has become current.
        QTRY_COMPARE(m_bench->env().personalShift.get().uuidValue(), QStringLiteral("p-1"));
        m_bench->clearSeen();
        const FlowBench::Outcome outcome = close({{"close_date", 1700000900}});
        QVERIFY(outcome.ok);
        QVERIFY(outcome.values.isEmpty());
        QCOMPARE(shiftColumn(*m_bench, "p-1", "closed_at").toLongLong(), 1700000900);
        QCOMPARE(shiftColumn(*m_bench, "p-1", "updated_at").toLongLong(), 1700000900);
        // One row from the opening and one from the closing, since clearSeen() leaves the journal
        // alone.
        QCOMPARE(m_bench->journal("p-1").size(), 2);
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"shift"}}));
        QTRY_VERIFY(!m_bench->env().personalShift.get().isOpen());
    }

    // Only a stored personal shift of the open general shift is closed.
    void closeRefusals_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("description");
        const QString notPersonal = QStringLiteral("Это не личная смена открытой общей смены");
        QTest::newRow("the general shift") << "g-1" << notPersonal;
        QTest::newRow("unknown uuid") << "nothing" << notPersonal;
        // The uuid must be handled as a plain value. Pasted into the SQL text, it would turn the
        // condition into one that is true for every row.
        QTest::newRow("quotes in the uuid") << "x' OR '1'='1" << notPersonal;
        // p-elsewhere is personal, open and owned by user 12; what rules it out is its parent g-0,
        // as the open general shift is g-1.
        QTest::newRow("of another general shift") << "p-elsewhere" << notPersonal;
        QTest::newRow("empty uuid") << "" << "Не указан uuid смены";
    }
    void closeRefusals()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, description);
        storeShift(*m_bench, "p-elsewhere", "personal", 1, 1700000100, QVariant(), 12, "g-0");
        // User 12 needs an open personal shift here, or the flow would refuse earlier with the
        // "not open yet" text that closeRefusedWithoutOpenPersonalShift() expects.
        holdPersonal(QStringLiteral("p-held"));
        m_bench->clearSeen();
        const FlowBench::Outcome outcome = close({{"uuid", uuid}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, QStringLiteral("Невозможно закрыть личную смену!"));
        QCOMPARE(outcome.description, description);
        // Counts over the whole table, so it also shows that the held shift was not closed in
        // place of the named one.
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM shift WHERE closed_at IS NOT NULL").toInt(), 0);
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
    }

    // Without an open personal shift of the signed-in user the rule refuses.
    void closeRefusedWithoutOpenPersonalShift()
    {
        // The named shift is open and lies under g-1, but it belongs to user 40. User 12 has none,
        // and that alone decides the answer.
        storeShift(*m_bench, "p-1", "personal", 1, 1700000100, QVariant(), 40, "g-1");
        const FlowBench::Outcome outcome = close({{"uuid", "p-1"}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.description, QStringLiteral("Личная смена еще не открыта"));
    }

    // Another member's personal shift: closed with the right over other
    // members' shifts, refused without it; the signed-in user's own shift
    // stays current.
    void closesAnotherMembersShift_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("closed");
        QTest::newRow("with the right") << allRights() << true;
        QTest::newRow("without it") << ownShiftsOnly() << false;
    }
    void closesAnotherMembersShift()
    {
        QFETCH(QString, rights);
        QFETCH(bool, closed);
        // Must come before holdPersonal(), which gives p-14 to whoever is signed in at that
        // moment.
        signIn(*m_bench, 14, rights);
        storeShift(*m_bench, "p-40", "personal", 1, 1700000100, QVariant(), 40, "g-1");
        holdPersonal(QStringLiteral("p-14"));
        const FlowBench::Outcome outcome = close({{"uuid", "p-40"}, {"close_date", 1700000900}});
        QCOMPARE(outcome.ok, closed);
        QCOMPARE(shiftColumn(*m_bench, "p-40", "closed_at").isNull(), !closed);
        // Polling would prove nothing, because p-14 is already current before the flow runs.
        // Queued work is therefore let through first, and the value is checked once afterwards.
        FlowBench::settle();
        QCOMPARE(m_bench->env().personalShift.get().uuidValue(), QStringLiteral("p-14"));
        QVERIFY(m_bench->env().personalShift.get().isOpen());
    }

    // A journal write that fails takes the row back with it.
    void failedJournalLeavesNothing()
    {
        // The journal is kept in the sync table, so without it the shift can be inserted but not
        // journalled. The one row counted afterwards is g-1.
        m_bench->exec("DROP TABLE sync");
        QVERIFY(!open({{"uuid", "p-lost"}}).ok);
        QCOMPARE(shiftCount(), 1);
        QTest::qWait(50); // a negative check: nothing the failed run left queued places the shift
        QVERIFY(m_bench->env().personalShift.get().uuidValue().isEmpty());
        QCOMPARE(m_bench->env().shiftModel.indexOfUuid("p-lost"), -1);
    }

    // Two openings for one user started together store one open personal shift.
    void overlappingOpeningsStoreOneShift()
    {
        // start() hands back a future at once, so both flows are under way before either is
        // awaited.
        QFuture<FlowResult> first = m_bench->start("open_personal_shift", {{"uuid", "p-a"}});
        QFuture<FlowResult> second = m_bench->start("open_personal_shift", {{"uuid", "p-b"}});
        const FlowBench::Outcome a = FlowBench::await(first);
        const FlowBench::Outcome b = FlowBench::await(second);
        // Which of the two wins is left open; the sum just demands one success and one refusal.
        QCOMPARE(int(a.ok) + int(b.ok), 1);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM shift WHERE type = 'personal'").toInt(), 1);
    }
};

KV_TEST_GUILESS_MAIN(TestPersonalShiftFlows)
#include "tst_personalshiftflows.moc"
