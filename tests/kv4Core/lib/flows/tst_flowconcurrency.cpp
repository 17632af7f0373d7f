/*
 * Checks that flows writing the same rows at once lose no change. init() gives each test function,
 * and each data row of one, a FlowBench of its own holding order "o-1". A test starts its flows
 * without waiting between them, awaits the futures, and only then compares the stored rows with
 * the journal. Which flow commits first is left open, so the assertions must hold for either
 * order. The largest test also dispatches from threads of its own and derives the expected journal
 * counts from the rule that chose the dispatches.
 */
#include "appcore/appcore.h"
#include "flowbench.h"
#include "flowrecords.h"
#include "futurewait.h"
#include "testcaseregistry.h"

#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

// Flows that change the same order, started together from the main thread,
// run on two pool threads. Their immediate transactions order them: each
// loads what the other committed, so no change is lost.
class TestFlowConcurrency : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    // The column name is spliced into the SQL because an identifier cannot be bound as a
    // parameter, so pass only literals here. The table name needs its backticks, since ORDER is an
    // SQL keyword.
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
        // The column is not fetched by the test. The five rows only repeat it, each on a new
        // bench, to give the two threads more chances to interleave differently.
        QTest::addColumn<int>("round");
        for (int round = 0; round < 5; ++round)
            QTest::addRow("round %d", round) << round;
    }
    void twoStepsOfOneOrder()
    {
        const QJsonObject args{{"order_uuid", "o-1"}};
        // Both calls carry the same arguments and ask for "the next step", so the result depends
        // on what each one loads: created to production, then production to preparation. Had both
        // loaded "created", the order would stop at "production" and the journal would hold that
        // status twice.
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

    // Many flows at once, dispatched from the main thread and from threads of
    // a pool of their own, all writing the same few rows: ordinary contention
    // waits for its turn, so every dispatch succeeds, and every change is
    // journalled exactly once, the row holding the last journalled status.
    void manyDispatchesFromTheMainThreadAndThePool()
    {
        constexpr int orders = 4;
        constexpr int fromMain = 120;
        constexpr int threads = 6;
        constexpr int perThread = 40;
        for (int o = 1; o <= orders; ++o) {
            const QString uuid = QStringLiteral("s-%1").arg(o);
            m_bench->store(FlowRecords::order(uuid));
            m_bench->store(FlowRecords::receipt("r-" + uuid, uuid));
            m_bench->store(FlowRecords::item("i-" + uuid, "r-" + uuid));
        }
        // This is a copy of the configuration; the change takes effect only through set(), which
        // has to come before the first dispatch.
        TermianlConfig config = m_bench->env().terminalConfig.get();
        config.is_group_receipt_item = false;
        m_bench->env().terminalConfig.set(config);
        m_bench->clearSeen();

        // The n-th dispatch: a status change or an item step, of one of the orders.
        auto dispatchOf = [](int n) -> std::pair<QString, QJsonObject> {
            // 4 orders and a cycle of 3 share no factor, so each order gets both kinds of
            // dispatch. For example, n = 2 is an item step of s-3 and n = 5 one of s-2.
            const QString uuid = QStringLiteral("s-%1").arg(n % orders + 1);
            if (n % 3 == 2)
                return {"receipt_item_status", {{"uuid", "i-" + uuid}, {"receipt_uuid", "r-" + uuid}, {"menu_id", 7}}};
            return {"order_status", {{"uuid", uuid}, {"statusName", QStringLiteral("step-%1").arg(n)}}};
        };
        // A separate pool, because its threads block in waitForFinished() and would otherwise hold
        // threads of the global pool.
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        QList<QFuture<QStringList>> poolRuns;
        for (int t = 0; t < threads; ++t) {
            poolRuns << QtConcurrent::run(&pool, [this, t, dispatchOf] {
                QStringList failures;
                for (int i = 0; i < perThread; ++i) {
                    // Starting at 1000 keeps these numbers apart from the main thread's 0 to 119,
                    // so each "step-n" status is written by one dispatch only.
                    const auto [name, args] = dispatchOf(1000 + t * perThread + i);
                    try {
                        // waitForFinished() rethrows the exception stored in the future. It is
                        // caught here and returned as text, so one failure does not end the
                        // thread's remaining dispatches.
                        m_bench->core().dispatch(name, args).waitForFinished();
                    } catch (const AppException &e) {
                        failures << e.text() + QLatin1Char(' ') + e.description();
                    }
                }
                return failures;
            });
        }
        QList<QFuture<FlowResult>> mainRuns;
        for (int n = 0; n < fromMain; ++n) {
            const auto [name, args] = dispatchOf(n);
            mainRuns << m_bench->start(name, args);
        }
        QStringList failures;
        for (const QFuture<FlowResult> &run : mainRuns) {
            const FlowBench::Outcome outcome = FlowBench::await(run);
            if (!outcome.ok)
                failures << outcome.message + QLatin1Char(' ') + outcome.description;
        }
        for (const QFuture<QStringList> &run : poolRuns)
            failures << awaitFuture(run);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));

        // 120 + 6 * 40 = 360 dispatches. 40 of the main thread's and 80 of the pool's are item
        // steps, which leaves 240 journal rows for orders.
        const int total = fromMain + threads * perThread;
        int itemSteps = 0;
        for (int n = 0; n < fromMain; ++n)
            itemSteps += n % 3 == 2;
        for (int n = 1000; n < 1000 + threads * perThread; ++n)
            itemSteps += n % 3 == 2;
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM sync WHERE name = 'order'").toInt(), total - itemSteps);
        // Each item moves twice (into "preparing", into "ready"); a step of an
        // item already ready changes nothing and journals nothing.
        QVERIFY(itemSteps >= 2 * orders);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM sync WHERE name = 'receipt_item'").toInt(), 2 * orders);
        for (int o = 1; o <= orders; ++o) {
            const QString uuid = QStringLiteral("s-%1").arg(o);
            const QList<Sync> rows = m_bench->journal(uuid);
            QVERIFY(!rows.isEmpty());
            // The last status differs from run to run, so the row is compared with the journal's
            // last entry and not with a fixed value.
            QCOMPARE(m_bench->scalar("SELECT status FROM `order` WHERE uuid = ?", {uuid}).toString(),
                     rows.last().body.value("status").toString());
            QCOMPARE(m_bench->scalar("SELECT status FROM receipt_item WHERE uuid = ?", {"i-" + uuid}).toString(),
                     "ready");
        }
        // Polls with the event loop running, as the model may catch up only after the futures have
        // finished.
        QTRY_COMPARE(m_bench->env().syncModel.rowCount(), m_bench->journalCount());
        QCOMPARE(m_bench->scalar("PRAGMA integrity_check").toString(), "ok");
    }

    void twoDifferentChanges()
    {
        // The two flows change different columns of one row. A flow saving a whole order loaded
        // before the other's commit would put the old comment or status back.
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

KV_TEST_GUILESS_MAIN(TestFlowConcurrency)
#include "tst_flowconcurrency.moc"
