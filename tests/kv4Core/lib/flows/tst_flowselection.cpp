/*
 * Checks which order and personal shift the environment holds after flows run here or on behalf of
 * a peer. init signs in member 12, stores two orders and selects o-1; a test then changes
 * something, lets the consequences arrive and reads the environment back. The flow tests go
 * through run or the bench's dispatch. The tests on a selected order that is changed or gone write
 * the row by SQL instead and emit updateEnvEntity themselves, which is how the environment learns
 * of the change.
 */
#include "appcore/appcore.h"
#include "selectionreader.h"
#include "appcore/appenv.h"
#include "flowbench.h"
#include "flowrecords.h"
#include "shiftseed.h"
#include "testcaseregistry.h"

#include <QTest>

using namespace FlowRecords;
using namespace ShiftSeed;

// The selected order and the personal shift belong to the staff of this
// terminal: a run another terminal asks for changes rows only, a removal of
// another order leaves the selection, a shift opened for another member leaves
// this terminal's own, and a selected order that is gone is no longer selected.
class TestFlowSelection : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    // The origin is what separates the two paths: a peer's run goes straight to the core marked as
    // Peer and is awaited here, a local one takes the bench's usual dispatch.
    FlowBench::Outcome run(const QString &name, const QJsonObject &args, bool fromPeer)
    {
        if (!fromPeer)
            return m_bench->dispatch(name, args);
        return FlowBench::await(m_bench->core().dispatch(name, args, AppCore::FlowOrigin::Peer));
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        signIn(*m_bench, 12);
        addUser(*m_bench, 13);
        openGeneral(*m_bench);
        Order first = order("o-1");
        first.shift_uuid = QStringLiteral("g-1");
        Order second = order("o-2");
        second.shift_uuid = QStringLiteral("g-1");
        m_bench->store(QList<Order>{first, second});
        // The selection is set directly, not through select_order, so the starting point does not
        // depend on a flow under test.
        m_bench->env().selectedOrder.set(first);
        FlowBench::settle();
    }
    void cleanup() { m_bench.reset(); }

    // Each row starts with o-1 selected, so an expected "o-1" means the selection stayed, "o-2"
    // that it moved and "" that it was cleared.
    void selectionStays_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<bool>("fromPeer");
        QTest::addColumn<QString>("selectedAfter");
        QTest::newRow("peer changes another order") << "change_parameters_order_flow"
                                                    << QJsonObject{{"order_uuid", "o-2"}, {"comment", "x"}} << true
                                                    << "o-1";
        QTest::newRow("peer changes the selected order")
            << "change_parameters_order_flow" << QJsonObject{{"order_uuid", "o-1"}, {"comment", "x"}} << true << "o-1";
        QTest::newRow("peer creates an order") << "create_order" << QJsonObject{} << true << "o-1";
        QTest::newRow("peer selects an order") << "select_order" << QJsonObject{{"uuid", "o-2"}} << true << "o-1";
        QTest::newRow("peer resets the selection") << "reset_selected_order" << QJsonObject{} << true << "o-1";
        QTest::newRow("peer removes another order") << "remove_order" << QJsonObject{{"uuid", "o-2"}} << true << "o-1";
        // The same request as in the first row, but from here: a local change of another order
        // moves the selection to it, where a peer's leaves it alone.
        QTest::newRow("change of another order here")
            << "change_parameters_order_flow" << QJsonObject{{"order_uuid", "o-2"}, {"comment", "x"}} << false << "o-2";
        QTest::newRow("removal of another order") << "remove_order" << QJsonObject{{"uuid", "o-2"}} << false << "o-1";
        QTest::newRow("hard removal of another order")
            << "hard_remove_order" << QJsonObject{{"order_uuid", "o-2"}} << false << "o-1";
        QTest::newRow("removal of the selected order") << "remove_order" << QJsonObject{{"uuid", "o-1"}} << false << "";
        QTest::newRow("hard removal of the selected order")
            << "hard_remove_order" << QJsonObject{{"order_uuid", "o-1"}} << false << "";
        // The local counterpart of the peer's select_order row: it shows that the flow does move
        // the selection, so o-1 staying there is due to the origin.
        QTest::newRow("selection here") << "select_order" << QJsonObject{{"uuid", "o-2"}} << false << "o-2";
    }
    void selectionStays()
    {
        QFETCH(QString, flow);
        QFETCH(QJsonObject, args);
        QFETCH(bool, fromPeer);
        QFETCH(QString, selectedAfter);
        const FlowBench::Outcome outcome = run(flow, args, fromPeer);
        // Peer runs must succeed as well; otherwise a refused run would pass as one that kept the
        // selection.
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        FlowBench::settle();
        QCOMPARE(selectedIn(m_bench->env()).uuidValue(), selectedAfter);
        // Reads the comment from the row of the order named in the request, which shows that the
        // change was written even where the selection did not follow it.
        if (flow == QLatin1String("change_parameters_order_flow"))
            QCOMPARE(m_bench->scalar("SELECT comment FROM `order` WHERE uuid = ?", {args.value("order_uuid").toString()})
                         .toString(),
                     QStringLiteral("x"));
    }

    // A personal shift opened here for another member does not become this
    // terminal's; the signed-in member's own does.
    void personalShiftOfAnotherMember()
    {
        // The other member's shift is opened first, while this terminal has none of its own, so
        // the empty check below can be put down to this run.
        const FlowBench::Outcome other = m_bench->dispatch("open_personal_shift", {{"user_id", 13}});
        QVERIFY2(other.ok, qPrintable(other.description));
        FlowBench::settle();
        // The shift of 13 must exist in the table, or the empty personal shift below would prove
        // nothing.
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM shift WHERE type = 'personal' AND user_id = 13").toInt(), 1);
        QVERIFY(m_bench->env().personalShift.get().uuidValue().isEmpty());
        // With no user_id in the request, the shift goes to the signed-in member, 12.
        const FlowBench::Outcome own = m_bench->dispatch("open_personal_shift", {});
        QVERIFY2(own.ok, qPrintable(own.description));
        FlowBench::settle();
        QCOMPARE(m_bench->env().personalShift.get().user_id, 12);
    }

    // The selected order deleted elsewhere (a mark, or the row gone) is no
    // longer selected once the environment hears of it.
    void selectedOrderGone_data()
    {
        // The first statement leaves the row in place with deleted_at set, the second takes it
        // away; both must end in an empty selection.
        QTest::addColumn<QString>("sql");
        QTest::newRow("deleted mark") << "UPDATE `order` SET deleted_at = 1800000000, updated_at = 1800000000 "
                                         "WHERE uuid = 'o-1'";
        QTest::newRow("row gone") << "DELETE FROM `order` WHERE uuid = 'o-1'";
    }
    void selectedOrderGone()
    {
        QFETCH(QString, sql);
        m_bench->exec(sql);
        Q_EMIT m_bench->env().updateEnvEntity(QStringLiteral("order"));
        // The refresh may come after the signal has returned, so the condition is polled instead
        // of checked once.
        QTRY_VERIFY(selectedIn(m_bench->env()).uuidValue().isEmpty());
    }

    // A change of the selected order still shows: the selection is refreshed.
    void changeOfTheSelectedOrderShows()
    {
        // The order selected in init was built before this comment was written, so "stored" can
        // reach the selection only from the table.
        m_bench->exec("UPDATE `order` SET comment = 'stored', updated_at = 1800000000 WHERE uuid = 'o-1'");
        Q_EMIT m_bench->env().updateEnvEntity(QStringLiteral("order"));
        QTRY_COMPARE(selectedIn(m_bench->env()).comment, QStringLiteral("stored"));
        // Checked after the wait, so it is the refreshed selection that must still be o-1.
        QCOMPARE(selectedIn(m_bench->env()).uuidValue(), QStringLiteral("o-1"));
    }
};

KV_TEST_GUILESS_MAIN(TestFlowSelection)
#include "tst_flowselection.moc"
