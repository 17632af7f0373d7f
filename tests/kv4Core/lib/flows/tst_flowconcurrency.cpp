#include "flowbench.h"
#include "flowrecords.h"

#include <QTest>

// Flows that change the same order, started together from the main thread,
// run on two pool threads. Their immediate transactions order them: each
// loads what the other committed, so no change is lost.
class TestFlowConcurrency : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    QVariant orderColumn(const char *column)
    {
        return m_bench->scalar(QStringLiteral("SELECT %1 FROM `order` WHERE uuid = 'o-1'").arg(QLatin1String(column)));
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        m_bench->store(FlowRecords::order("o-1", "created"));
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    void twoStepsOfOneOrder_data()
    {
        QTest::addColumn<int>("round");
        for (int round = 0; round < 5; ++round)
            QTest::addRow("round %d", round) << round;
    }
    void twoStepsOfOneOrder()
    {
        const QJsonObject args{{"order_uuid", "o-1"}};
        QFuture<FlowResult> first = m_bench->start("change_delivery_order_status_flow", args);
        QFuture<FlowResult> second = m_bench->start("change_delivery_order_status_flow", args);
        QVERIFY(FlowBench::await(first).ok);
        QVERIFY(FlowBench::await(second).ok);
        QCOMPARE(orderColumn("status").toString(), "preparation");
        QStringList journalled;
        for (const Sync &row : m_bench->journal("o-1"))
            journalled << row.body.value("status").toString();
        QCOMPARE(journalled, QStringList({"production", "preparation"}));
        QCOMPARE(m_bench->inserted.size(), 2);
        QCOMPARE(m_bench->env().syncModel.rowCount(), 2);
    }

    void twoDifferentChanges()
    {
        QFuture<FlowResult> comment =
            m_bench->start("change_parameters_order_flow", {{"order_uuid", "o-1"}, {"comment", "без лука"}});
        QFuture<FlowResult> step = m_bench->start("change_delivery_order_status_flow", {{"order_uuid", "o-1"}});
        QVERIFY(FlowBench::await(comment).ok);
        QVERIFY(FlowBench::await(step).ok);
        QCOMPARE(orderColumn("comment").toString(), "без лука");
        QCOMPARE(orderColumn("status").toString(), "production");
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM `order`").toInt(), 1);
        QCOMPARE(m_bench->journal("o-1").size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestFlowConcurrency)
#include "tst_flowconcurrency.moc"
