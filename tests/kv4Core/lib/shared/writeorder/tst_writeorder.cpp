#include "appcore/appcore.h"
#include "selectionreader.h"
#include "appcore/appenv.h"
#include "flowbench.h"
#include "flowrecords.h"
#include "logic/logicservice.h"
#include "logic/shiftlogic.h"
#include "shared/writeorder/writeorder.h"
#include "scopedtasks.h"
#include "shiftseed.h"
#include "testcaseregistry.h"

#include "services/syncdb/shared/entitiesupdater.h"
#include "shared/appexception.h"
#include "shared/dbexception.h"
#include "shared/threadconnectionregistry.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>

using namespace FlowRecords;
using namespace ShiftSeed;

// Flows, the selection flows and peer passes take their place in one write
// order when they are dispatched, and run one at a time in that order, on the
// core's own pool set-up (as many threads as the application has). Each pair
// of flows a member of staff may dispatch back to back runs many times over;
// not one run may end as if the second had come first.
class TestWriteOrder : public QObject
{
    Q_OBJECT
private:
    static constexpr int Runs = 200;
    static constexpr int PoolThreads = 8;
    std::unique_ptr<FlowBench> m_bench;

    QVariant orderColumn(const QString &uuid, const char *column)
    {
        return m_bench->scalar(QStringLiteral("SELECT %1 FROM `order` WHERE uuid = ?").arg(QLatin1String(column)),
                               {uuid});
    }
    QSet<QString> orderUuids()
    {
        QSet<QString> uuids;
        for (const QVariant &uuid : m_bench->column(QStringLiteral("SELECT uuid FROM `order`")))
            uuids << uuid.toString();
        return uuids;
    }
    void storeOrderWithReceipt(const QString &orderUuid)
    {
        Order stored = order(orderUuid);
        stored.shift_uuid = QStringLiteral("g-1");
        m_bench->store(stored);
        m_bench->store(receipt(QStringLiteral("r-") + orderUuid, orderUuid));
        m_bench->store(QList<ReceiptItem>{item(QStringLiteral("i1-") + orderUuid, QStringLiteral("r-") + orderUuid),
                                          item(QStringLiteral("i2-") + orderUuid, QStringLiteral("r-") + orderUuid)});
    }
    // Two flows dispatched back to back, both answers awaited.
    std::pair<FlowBench::Outcome, FlowBench::Outcome> backToBack(const QString &first, const QJsonObject &firstArgs,
                                                                 const QString &second, const QJsonObject &secondArgs)
    {
        QFuture<FlowResult> a = m_bench->start(first, firstArgs);
        QFuture<FlowResult> b = m_bench->start(second, secondArgs);
        return {FlowBench::await(a), FlowBench::await(b)};
    }
    // Runs `run` Runs times; each returns whether the run ended in dispatch order.
    void countRuns(const char *pair, const std::function<bool(int)> &run)
    {
        int outOfOrder = 0;
        for (int n = 0; n < Runs; ++n) {
            if (!run(n))
                ++outOfOrder;
        }
        qInfo("%s: %d of %d runs out of order (pool of %d threads)", pair, outOfOrder, Runs,
              QThreadPool::globalInstance()->maxThreadCount());
        QCOMPARE(outOfOrder, 0);
    }
    QString selected() { return selectedIn(m_bench->env()).uuidValue(); }

    int m_poolThreads = 0;

private Q_SLOTS:
    // An ordering fault shows when several pool threads race for the turn, so
    // the pool is the size the application runs with on an ordinary till
    // (twice four threads), whatever this machine has.
    void initTestCase()
    {
        m_poolThreads = QThreadPool::globalInstance()->maxThreadCount();
        QThreadPool::globalInstance()->setMaxThreadCount(PoolThreads);
    }
    void cleanupTestCase() { QThreadPool::globalInstance()->setMaxThreadCount(m_poolThreads); }
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        QCOMPARE(QThreadPool::globalInstance()->maxThreadCount(), PoolThreads);
        signIn(*m_bench, 12);
        openGeneral(*m_bench);
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // The works run in the order they were submitted, whichever thread submits
    // next, one at a time; a clear drops what has not started.
    void worksRunInSubmissionOrder()
    {
        QSemaphore release;
        QMutex lock;
        QList<int> ran;
        int running = 0;
        int most = 0;
        ScopedTasks tasks([&release] { release.release(2); });
        QList<QFuture<int>> futures;
        auto work = [&](int n) {
            return tasks.wrap([&, n] {
                {
                    QMutexLocker locked(&lock);
                    most = std::max(most, ++running);
                }
                if (n == 0)
                    release.acquire();
                QMutexLocker locked(&lock);
                ran << n;
                --running;
                return n;
            });
        };
        for (int n = 0; n < 50; ++n)
            futures << WriteOrder::instance().submit(work(n));
        release.release();
        for (QFuture<int> &future : futures)
            future.waitForFinished();
        QList<int> expected;
        for (int n = 0; n < 50; ++n)
            expected << n;
        QCOMPARE(ran, expected);
        QCOMPARE(most, 1);

        QFuture<int> blocking = WriteOrder::instance().submit(work(0));
        QFuture<int> dropped = WriteOrder::instance().submit(work(1));
        QTRY_COMPARE([&] { QMutexLocker locked(&lock); return running; }(), 1);
        QVERIFY(!WriteOrder::instance().clear(0));
        release.release();
        QVERIFY(WriteOrder::instance().waitForDone(5000));
        QCOMPARE(blocking.result(), 0);
        QVERIFY(dropped.isCanceled());
        QCOMPARE(ran.size(), 51);
    }

    // A work that waits away from its turn lets the works after it run; it
    // comes back after every work submitted before it came back, and before
    // every work submitted after; one at a time throughout.
    void aWorkAwayFromItsTurnLetsOthersRun()
    {
        QSemaphore answer;
        QMutex lock;
        QStringList ran;
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        auto note = [&](const QString &step) {
            most = std::max(most.load(), ++running);
            QThread::msleep(2);
            {
                QMutexLocker locked(&lock);
                ran << step;
            }
            --running;
        };
        ScopedTasks tasks([&answer] { answer.release(); });
        QFuture<void> waiting = WriteOrder::instance().submit(tasks.wrap([&] {
            note("decide");
            WriteOrder::awayFromTurn([&] { answer.acquire(); });
            note("write");
        }));
        QList<QFuture<void>> before;
        for (int n = 0; n < 5; ++n)
            before << WriteOrder::instance().submit(tasks.wrap([&, n] { note(QString::number(n)); }));
        for (QFuture<void> &work : before)
            QTRY_VERIFY(work.isFinished()); // ran while the first waits
        QVERIFY(!waiting.isFinished());
        answer.release();
        waiting.waitForFinished();
        QList<QFuture<void>> after;
        for (int n = 0; n < 5; ++n)
            after << WriteOrder::instance().submit(tasks.wrap([&, n] { note(QStringLiteral("after-%1").arg(n)); }));
        for (QFuture<void> &work : after)
            work.waitForFinished();
        QCOMPARE(ran, QStringList({"decide", "0", "1", "2", "3", "4", "write", "after-0", "after-1", "after-2",
                                   "after-3", "after-4"}));
        QCOMPARE(most.load(), 1);
    }

    // A work that comes back while others are queued takes its new place
    // behind them: they run first, one at a time.
    void aWorkComesBackBehindWhatWasQueued()
    {
        QSemaphore answer;
        QSemaphore holdSecond;
        QMutex lock;
        QStringList ran;
        auto note = [&](const QString &step) {
            QMutexLocker locked(&lock);
            ran << step;
        };
        ScopedTasks tasks([&] {
            answer.release();
            holdSecond.release();
        });
        QFuture<void> away = WriteOrder::instance().submit(tasks.wrap([&] {
            note("decide");
            WriteOrder::awayFromTurn([&] { answer.acquire(); });
            note("write");
        }));
        QFuture<void> second = WriteOrder::instance().submit(tasks.wrap([&] {
            note("second");
            holdSecond.acquire();
        }));
        QTRY_COMPARE([&] { QMutexLocker locked(&lock); return ran.size(); }(), 2);
        const quint64 places = WriteOrder::instance().placesTaken();
        answer.release(); // comes back while `second` holds the order
        QTRY_COMPARE(WriteOrder::instance().placesTaken(), places + 1);
        QFuture<void> third = WriteOrder::instance().submit(tasks.wrap([&] { note("third"); }));
        holdSecond.release();
        for (QFuture<void> *work : {&away, &second, &third})
            work->waitForFinished();
        QCOMPARE(ran, QStringList({"decide", "second", "write", "third"}));
    }

    // A clear gives up on a work away from its turn: it never writes after
    // the clear, and the clear does not wait for its answer to come. A clear
    // that lands in its turn, just before it goes away, gives it up the same.
    void aClearGivesUpAWorkAwayFromItsTurn_data()
    {
        QTest::addColumn<bool>("clearWhileAway");
        QTest::newRow("cleared while away") << true;
        QTest::newRow("cleared in its turn, before it goes away") << false;
    }
    void aClearGivesUpAWorkAwayFromItsTurn()
    {
        QFETCH(bool, clearWhileAway);
        QSemaphore goAway;
        QSemaphore answer;
        std::atomic<bool> inTurn{false};
        std::atomic<bool> away{false};
        std::atomic<bool> wrote{false};
        ScopedTasks tasks([&] {
            goAway.release();
            answer.release();
        });
        QFuture<void> work = WriteOrder::instance().submit(tasks.wrap([&] {
            inTurn = true;
            goAway.acquire();
            WriteOrder::awayFromTurn([&] {
                away = true;
                answer.acquire();
            });
            wrote = true;
        }));
        QTRY_VERIFY(inTurn.load());
        QElapsedTimer clock;
        clock.start();
        if (clearWhileAway) {
            goAway.release();
            QTRY_VERIFY(away.load());
            clock.restart();
            QVERIFY(!WriteOrder::instance().clear(50)); // the answer is still out
        } else {
            QVERIFY(!WriteOrder::instance().clear(0)); // still in its turn
            goAway.release();
            QTRY_VERIFY(away.load());
        }
        answer.release();
        QVERIFY(WriteOrder::instance().waitForDone(2000));
        qInfo("cleared %s: done %lld ms after the clear", clearWhileAway ? "while away" : "in its turn",
              clock.elapsed());
        QVERIFY(!wrote);
        QVERIFY_THROWS_EXCEPTION(AppException, work.waitForFinished());
    }

    // A work waiting for the main thread while the main thread clears the
    // order (as a quit does, serving no events): the clear ends at once, the
    // work is given up on, and the call is never run afterwards. A clear that
    // lands in its turn before it asks gives it up the same, without a wait.
    void aClearWhileAWorkWaitsOnTheMainThread_data()
    {
        QTest::addColumn<bool>("clearWhileAsking");
        QTest::newRow("cleared while it waits") << true;
        QTest::newRow("cleared in its turn, before it asks") << false;
    }
    void aClearWhileAWorkWaitsOnTheMainThread()
    {
        QFETCH(bool, clearWhileAsking);
        QSemaphore ask;
        std::atomic<bool> called{false};
        std::atomic<bool> inTurn{false};
        ScopedTasks tasks([&ask] { ask.release(); });
        QFuture<void> waiting = WriteOrder::instance().submit(tasks.wrap([&] {
            inTurn = true;
            ask.acquire();
            WriteOrder::onMainThread([&] { called = true; });
        }));
        QTRY_VERIFY(inTurn.load());
        // A work left waiting on this thread while it waits for the order
        // would hold the clear to its limit: it ends well before.
        constexpr int ClearLimitMs = 20000;
        QElapsedTimer clock;
        if (clearWhileAsking) {
            ask.release();
            // Most likely asking by now; a clear landing just before it asks
            // must end the same way, so the outcome does not hang on this.
            QThread::msleep(20);
            clock.start();
            QVERIFY(WriteOrder::instance().clear(ClearLimitMs));
        } else {
            clock.start();
            QVERIFY(!WriteOrder::instance().clear(0)); // still in its turn
            ask.release();
            QVERIFY(WriteOrder::instance().waitForDone(ClearLimitMs));
        }
        const qint64 took = clock.elapsed();
        qInfo("clear with a work %s the main thread: %lld ms (limit %d)",
              clearWhileAsking ? "waiting on" : "about to ask", took, ClearLimitMs);
        QVERIFY2(took < ClearLimitMs / 2, qPrintable(QString::number(took)));
        QCoreApplication::processEvents();
        QVERIFY(!called);
        QVERIFY_THROWS_EXCEPTION(AppException, waiting.waitForFinished());
        // Served, the call runs on the main thread and its answer is awaited.
        QFuture<bool> served = WriteOrder::instance().submit([&] {
            bool onMain = false;
            WriteOrder::onMainThread([&] { onMain = QThread::currentThread() == QCoreApplication::instance()->thread(); });
            return onMain;
        });
        QTRY_VERIFY(served.isFinished());
        QVERIFY(served.result());
    }

    // Each pair staff dispatch back to back ends as if the first had answered
    // before the second was asked.
    void createOrderThenChangeIt()
    {
        countRuns("create_order, change_parameters_order_flow", [this](int n) {
            const QSet<QString> before = orderUuids();
            const QString comment = QStringLiteral("c-%1").arg(n);
            const auto [created, changed] =
                backToBack("create_order", {}, "change_parameters_order_flow", {{"comment", comment}});
            const QSet<QString> added = orderUuids() - before;
            return created.ok && changed.ok && added.size() == 1
                   && orderColumn(*added.begin(), "comment").toString() == comment
                   && m_bench->scalar("SELECT COUNT(*) FROM `order` WHERE comment = ?", {comment}).toInt() == 1;
        });
    }

    void discountThenUndo()
    {
        countRuns("change_free_discount_receipt, undo_discount_receipt", [this](int n) {
            const QString uuid = QStringLiteral("o-%1").arg(n);
            storeOrderWithReceipt(uuid);
            m_bench->env().selectedOrder.set(order(uuid));
            const auto [given, undone] = backToBack("change_free_discount_receipt", {{"type", "percent"}, {"value", 10}},
                                                    "undo_discount_receipt", {});
            return given.ok && undone.ok
                   && m_bench->scalar("SELECT discount_base_percent FROM receipt WHERE uuid = ?", {"r-" + uuid}).toInt()
                          == 0;
        });
    }

    void closeShiftThenCreateOrder()
    {
        countRuns("close_shift, create_order", [this](int n) {
            const QString shift = QStringLiteral("g-run-%1").arg(n);
            storeShift(*m_bench, shift, QStringLiteral("general"), n + 2, 1800000000 + n);
            m_bench->env().generalShift.set(ShiftLogic(shift).shift().result());
            const auto [closed, created] = backToBack("close_shift", {}, "create_order", {});
            return closed.ok && !created.ok && created.description == QStringLiteral("Смена закрыта")
                   && m_bench->scalar("SELECT COUNT(*) FROM `order` WHERE shift_uuid = ?", {shift}).toInt() == 0;
        });
    }

    void selectOrderThenDiscountIt()
    {
        countRuns("select_order, change_free_discount_receipt", [this](int n) {
            const QString wanted = QStringLiteral("o-a-%1").arg(n);
            const QString previous = QStringLiteral("o-b-%1").arg(n);
            storeOrderWithReceipt(wanted);
            storeOrderWithReceipt(previous);
            m_bench->env().selectedOrder.set(order(previous));
            const auto [chosen, given] = backToBack("select_order", {{"uuid", wanted}}, "change_free_discount_receipt",
                                                    {{"type", "percent"}, {"value", 10}});
            const auto percent = [this](const QString &uuid) {
                return m_bench->scalar("SELECT discount_base_percent FROM receipt WHERE uuid = ?", {"r-" + uuid}).toInt();
            };
            return chosen.ok && given.ok && percent(wanted) == 1000 && percent(previous) == 0;
        });
    }

    // The selection ends where the last of the two flows puts it.
    void changeInFlightThenSelectOther()
    {
        m_bench->store(QList<Order>{order("o-1"), order("o-2")});
        countRuns("change_parameters_order_flow, select_order", [this](int n) {
            m_bench->env().selectedOrder.set(order("o-1"));
            const auto [changed, chosen] = backToBack("change_parameters_order_flow",
                                                      {{"comment", QStringLiteral("c-%1").arg(n)}}, "select_order",
                                                      {{"uuid", "o-2"}});
            FlowBench::settle();
            return changed.ok && chosen.ok && selected() == QStringLiteral("o-2")
                   && orderColumn("o-1", "comment").toString() == QStringLiteral("c-%1").arg(n);
        });
    }

    void createInFlightThenSelectOther()
    {
        m_bench->store(order("o-2"));
        countRuns("create_order, select_order", [this](int) {
            const auto [created, chosen] = backToBack("create_order", {}, "select_order", {{"uuid", "o-2"}});
            FlowBench::settle();
            return created.ok && chosen.ok && selected() == QStringLiteral("o-2");
        });
    }

    void selectThenReset()
    {
        m_bench->store(order("o-2"));
        countRuns("select_order, reset_selected_order", [this](int) {
            const auto [chosen, reset] = backToBack("select_order", {{"uuid", "o-2"}}, "reset_selected_order", {});
            FlowBench::settle();
            return chosen.ok && reset.ok && selected().isEmpty();
        });
    }

    // Three flows dispatched in one turn of the event loop end in dispatch order.
    void threeFlowsInOneTurn()
    {
        m_bench->store(order("o-1"));
        m_bench->env().selectedOrder.set(order("o-1"));
        for (int n = 0; n < 20; ++n) {
            QList<QFuture<FlowResult>> runs;
            QTimer::singleShot(0, [this, &runs] {
                for (const char *comment : {"a", "b", "c"})
                    runs << m_bench->start("change_parameters_order_flow", {{"comment", comment}});
            });
            QTRY_COMPARE(runs.size(), 3);
            for (QFuture<FlowResult> &run : runs)
                QVERIFY(FlowBench::await(run).ok);
            QCOMPARE(orderColumn("o-1", "comment").toString(), QStringLiteral("c"));
            const QList<Sync> journalled = m_bench->journal("o-1");
            QVERIFY(journalled.size() >= 3);
            QStringList comments;
            for (qsizetype i = journalled.size() - 3; i < journalled.size(); ++i)
                comments << journalled.at(i).body.value("comment").toString();
            QCOMPARE(comments, QStringList({"a", "b", "c"}));
        }
    }

    // The user set by "init_user_flow" is the one the next flow dispatched
    // sees: its body runs in its turn, not on the pool after it.
    void initUserThenCreateOrder()
    {
        addUser(*m_bench, 13);
        countRuns("init_user_flow, create_order", [this](int) {
            m_bench->env().user.set(m_bench->env().userModel.userById(12));
            const QSet<QString> before = orderUuids();
            const auto [init, created] = backToBack("init_user_flow", {{"code", "1013"}}, "create_order", {});
            const QSet<QString> added = orderUuids() - before;
            const bool right = init.ok && created.ok && added.size() == 1
                               && orderColumn(*added.begin(), "created_by").toInt() == 13;
            if (!right)
                qInfo() << init.ok << init.message << init.description << created.ok << created.message
                        << added.size() << (added.isEmpty() ? QVariant() : orderColumn(*added.begin(), "created_by"));
            return right;
        });
    }

    // A work that has committed keeps its place: a clear or a stop while it is
    // away from its turn does not give it up, and its caller hears its result.
    // One that has not committed is given up on.
    void aCommittedWorkKeepsItsPlace_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::addColumn<bool>("stop");
        QTest::newRow("committed, clear") << true << false;
        QTest::newRow("committed, stop") << true << true;
        QTest::newRow("not committed, clear") << false << false;
        QTest::newRow("not committed, stop") << false << true;
    }
    void aCommittedWorkKeepsItsPlace()
    {
        QFETCH(bool, committed);
        QFETCH(bool, stop);
        QSemaphore answer;
        std::atomic<bool> away{false};
        ScopedTasks tasks([&answer] { answer.release(); });
        QFuture<int> work = WriteOrder::instance().submit(tasks.wrap([&] {
            if (committed)
                WriteOrder::markCommitted();
            WriteOrder::awayFromTurn([&] {
                away = true;
                answer.acquire();
            });
            return 7;
        }));
        QTRY_VERIFY(away.load());
        tasks.thread([&answer] {
            QThread::msleep(50);
            answer.release();
        });
        if (stop)
            QVERIFY(WriteOrder::instance().stop(5000, [] { QCoreApplication::processEvents(); }));
        else
            WriteOrder::instance().clear(0);
        QTRY_VERIFY(work.isFinished());
        bool failed = false;
        try {
            QCOMPARE(work.result(), 7);
        } catch (const AppException &) {
            failed = true;
        }
        QCOMPARE(failed, !committed);
    }

    // Flows whose answer once took a step after their commit: the order is
    // cleared at every point of their run (as a quit does). Answered ok
    // exactly when the change is stored and journalled, never the other way.
    void theAnswerFollowsTheCommit_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("close");
        QTest::addColumn<QString>("type");
        QTest::newRow("general shift") << "open_shift" << "close_shift" << "general";
        QTest::newRow("personal shift") << "open_personal_shift" << "close_personal_shift" << "personal";
    }
    void theAnswerFollowsTheCommit()
    {
        QFETCH(QString, open);
        QFETCH(QString, close);
        QFETCH(QString, type);
        constexpr int ClearRuns = 100;
        int answeredOk = 0;
        int wrong = 0;
        for (int n = 0; n < ClearRuns; ++n) {
            const QString openShifts =
                QStringLiteral("SELECT COUNT(*) FROM shift WHERE type = '%1' AND closed_at IS NULL").arg(type);
            const int openBefore = m_bench->scalar(openShifts).toInt();
            const int journalBefore = m_bench->journalCount();
            const bool opening = openBefore == 0;
            const QJsonObject args =
                opening ? QJsonObject{{"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)}} : QJsonObject{};
            QFuture<FlowResult> run = m_bench->start(opening ? open : close, args);
            const auto answered = [&run] {
                QDeadlineTimer limit(10000);
                while (!run.isFinished() && !limit.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                if (!run.isFinished() || run.isCanceled())
                    return false;
                try {
                    run.waitForFinished();
                    return run.resultCount() > 0;
                } catch (...) {
                    return false;
                }
            };
            // The clear lands before, during or after the flow's run.
            QElapsedTimer spin;
            spin.start();
            while (spin.nsecsElapsed() < qint64(n % 25) * 2000000)
                ;
            WriteOrder::instance().clear(5000);
            const bool ok = answered();
            FlowBench::settle();
            const bool stored = m_bench->scalar(openShifts).toInt() != openBefore;
            const bool journalled = m_bench->journalCount() > journalBefore;
            if (ok)
                ++answeredOk;
            if (ok != stored || stored != journalled)
                ++wrong;
        }
        qInfo("%s/%s with the order cleared: %d answered ok, %d of %d wrong", qPrintable(open), qPrintable(close),
              answeredOk, wrong, ClearRuns);
        QCOMPARE(wrong, 0);
    }

    // A quit's stop interrupts the running work: a flow waiting for the write
    // lock another connection holds, a statement that runs long. The stop
    // ends soon, the work is answered as failed and nothing of it is stored.
    void aStopInterruptsTheRunningWork_data()
    {
        QTest::addColumn<bool>("lockHeld");
        QTest::newRow("write lock held by another connection") << true;
        QTest::newRow("long statement") << false;
    }
    void aStopInterruptsTheRunningWork()
    {
        QFETCH(bool, lockHeld);
        m_bench->store(order("o-1"));
        m_bench->env().selectedOrder.set(order("o-1"));
        const int journalBefore = m_bench->journalCount();
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        other.setDatabaseName(ThreadConnectionRegistry::instance()->mainSettings().databaseName);
        QVERIFY(other.open());
        QSqlQuery hold(other);
        if (lockHeld)
            QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
        std::atomic<bool> started{false};
        QFuture<FlowResult> changed;
        QFuture<void> counting;
        if (lockHeld) {
            changed = m_bench->start("change_parameters_order_flow", {{"comment", "held"}});
        } else {
            counting = WriteOrder::instance().submit([&] {
                started = true;
                AsyncSQLQuery::execSync(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                                       "FROM n WHERE i < 2000000000) SELECT COUNT(*) FROM n"),
                                       false);
            });
            QTRY_VERIFY(started.load());
        }
        QThread::msleep(300);
        // Not interrupted, the work would run its minute-long statement, or
        // wait out the write bound (a minute), and the stop would end at its
        // limit: it ends well before.
        constexpr int StopLimitMs = 10000;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(WriteOrder::instance().stop(StopLimitMs, [] { QCoreApplication::sendPostedEvents(); }));
        const qint64 took = clock.elapsed();
        qInfo("stop with the running work %s: %lld ms", lockHeld ? "waiting for the write lock" : "in a statement",
              took);
        QVERIFY2(took < StopLimitMs / 2, qPrintable(QString::number(took)));
        if (lockHeld) {
            QVERIFY(!FlowBench::await(changed).ok);
            QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
        } else {
            QVERIFY_THROWS_EXCEPTION(DBException, counting.waitForFinished());
        }
        hold.finish();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        QCOMPARE(m_bench->journalCount(), journalBefore);
        QVERIFY(orderColumn("o-1", "comment").toString() != "held");
        QCOMPARE(m_bench->scalar("PRAGMA integrity_check").toString(), "ok");
        // The order works on after the stop.
        QVERIFY(m_bench->dispatch("change_parameters_order_flow", {{"comment", "after"}}).ok);
        QCOMPARE(orderColumn("o-1", "comment").toString(), "after");
    }

    // An updater torn down on the main thread while a flow that waits for
    // the main thread stands before its pass in the order: the teardown ends
    // at once, the pass applies nothing, and the flow still gets its call.
    void anUpdaterTornDownBehindAMainThreadFlow()
    {
        LogicService logic;
        auto updater = std::make_unique<EntitiesUpdater>(&logic);
        std::atomic<bool> asking{false};
        std::atomic<bool> called{false};
        QFuture<void> mainFlow = WriteOrder::instance().submit([&] {
            asking = true;
            WriteOrder::onMainThread([&] { called = true; });
        });
        // Waited for without serving this thread's events: served, the flow's
        // call would let it end, and the pass would run before the teardown.
        QDeadlineTimer limit(5000);
        while (!asking.load() && !limit.hasExpired())
            QThread::msleep(1);
        QVERIFY(asking.load());
        QFuture<void> pass = updater->update(QJsonObject{{"order", QJsonArray{QJsonObject{
                                                            {"uuid", "o-peer"}, {"created_at", 1700000000},
                                                            {"updated_at", 1700000000}}}}});
        // Waiting for the pass would never end: it stands behind the flow that
        // waits for this thread. The bound only keeps the teardown from any
        // long wait.
        QElapsedTimer clock;
        clock.start();
        updater.reset();
        qInfo("the updater's teardown took %lld ms", qlonglong(clock.elapsed()));
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY(mainFlow.isFinished());
        QVERIFY(called.load());
        QTRY_VERIFY(pass.isFinished());
        QVERIFY_THROWS_EXCEPTION(AppException, pass.waitForFinished());
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM `order` WHERE uuid = 'o-peer'").toInt(), 0);
    }

    // A core destroyed with flows still queued: the one running ends first,
    // the rest are dropped, every caller hears an end.
    void quitWithFlowsQueued()
    {
        m_bench->store(order("o-1"));
        m_bench->env().selectedOrder.set(order("o-1"));
        QList<QFuture<FlowResult>> runs;
        for (int n = 0; n < 30; ++n)
            runs << m_bench->start("change_parameters_order_flow", {{"comment", QStringLiteral("q-%1").arg(n)}});
        m_bench.reset();
        for (QFuture<FlowResult> &run : runs) {
            QTRY_VERIFY(run.isFinished());
        }
    }
};

KV_TEST_GUILESS_MAIN(TestWriteOrder)
#include "tst_writeorder.moc"
