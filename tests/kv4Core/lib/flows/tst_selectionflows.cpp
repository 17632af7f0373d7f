/*
 * Drives `select_order` and `reset_selected_order` through a FlowBench and checks what they do to
 * the environment's selectedOrder variable. A new bench, seeded with a live order o-1 and a
 * deleted order o-2, serves each test function and each data row, so no selection carries over.
 * The successful calls are judged by their outcome, by the number of change signals, and by a
 * journal and table notices that stay empty; the refused ones by their message and an unchanged
 * selection.
 */
#include "appcore/appenv.h"
#include "selectionreader.h"
#include "flowbench.h"
#include "logcapture.h"
#include "flowrecords.h"
#include "testcaseregistry.h"

#include <QSignalSpy>
#include <QTest>

// The two flows that only change which order is selected at this terminal.
class TestSelectionFlows : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        Order deleted = FlowRecords::order("o-2");
        deleted.deleted_at = FlowRecords::Past + 5;
        m_bench->store(QList<Order>{FlowRecords::order("o-1"), deleted});
        // The tests expect an empty journal and no changed tables, so whatever the seeding left
        // behind is cleared first.
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // Selecting stores the row as loaded (a deleted order too) and writes,
    // journals and announces nothing; selecting it again changes nothing.
    void selectsStoredOrders_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::newRow("live") << "o-1";
        QTest::newRow("deleted") << "o-2";
    }
    void selectsStoredOrders()
    {
        QFETCH(QString, uuid);
        QSignalSpy changed(&m_bench->env().selectedOrder.changes(), &PrivateEnvVariable::changed);
        FlowBench::Outcome outcome = m_bench->dispatch("select_order", {{"uuid", uuid}});
        QVERIFY(outcome.ok);
        QVERIFY(outcome.values.isEmpty());
        QCOMPARE(selectedIn(m_bench->env()).uuid, uuid);
        QCOMPARE(changed.size(), 1);
        QVERIFY(m_bench->dispatch("select_order", {{"uuid", uuid}}).ok);
        // The spy counts from its construction, so a total still at 1 means the second dispatch
        // signalled nothing.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
    }

    void unknownOrderIsNotSelected_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        QTest::newRow("unknown") << QJsonObject{{"uuid", "nope"}} << "Заказ не найден" << QString();
        // A JSON number is refused and not turned into the text "1"; the description names the
        // offending argument.
        QTest::newRow("number") << QJsonObject{{"uuid", 1}} << "Неверные данные" << "uuid";
        QTest::newRow("missing") << QJsonObject{} << "Неверные данные" << "uuid";
    }
    void unknownOrderIsNotSelected()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, message);
        QFETCH(QString, description);
        // Starting from a selected order lets the last check tell a selection left alone from one
        // that was cleared.
        m_bench->env().selectedOrder.set(FlowRecords::order("o-1"));
        LogCapture log;
        const FlowBench::Outcome outcome = m_bench->dispatch("select_order", args);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.description, description);
        QCOMPARE(selectedIn(m_bench->env()).uuid, "o-1");
        QVERIFY(log.matching("[FLOW][SELECTORDER]").isEmpty());
    }

    // Reset answers [false] (a success) and signals once; a second reset is silent.
    void resetClearsTheSelection()
    {
        m_bench->env().selectedOrder.set(FlowRecords::order("o-1"));
        QSignalSpy changed(&m_bench->env().selectedOrder.changes(), &PrivateEnvVariable::changed);
        for (int run = 0; run < 2; ++run) {
            const FlowBench::Outcome outcome = m_bench->dispatch("reset_selected_order", {{"uuid", "o-1"}});
            QVERIFY(outcome.ok);
            QCOMPARE(outcome.values.size(), 1);
            QCOMPARE(outcome.values.first().toBool(), false);
            // toBool() also gives false for null or a number, so the type needs its own check.
            QVERIFY(outcome.values.first().isBool());
        }
        QVERIFY(selectedIn(m_bench->env()).uuid.isEmpty());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
    }
};

KV_TEST_GUILESS_MAIN(TestSelectionFlows)
#include "tst_selectionflows.moc"
