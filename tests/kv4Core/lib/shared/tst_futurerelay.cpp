#include "futurewait.h"
#include "scopedtasks.h"
#include "shared/futurerelay.h"
#include "shared/textexception.h"
#include "testcaseregistry.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QFutureInterface>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <memory>
#include <vector>

namespace {

// A future that a pool task finishes with `value` after a short spin, so the
// finish often falls on the moment the caller attaches.
QFuture<int> finishedByThePool(int value)
{
    QFutureInterface<int> promise;
    promise.reportStarted();
    QThreadPool::globalInstance()->start([promise, value]() mutable {
        promise.reportResult(value);
        promise.reportFinished();
    });
    return promise.future();
}

} // namespace

class TestFutureRelay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Thousands of short pool tasks, each followed from one of several threads
    // while the pool may be finishing it: every step runs once, with its own
    // value. (A step attached straight to such a future runs twice now and then
    // in Qt 6.4 and crashes on its moved-out promise.)
    void aStepAfterARunningFutureRunsOnce()
    {
        const int perThread = 5000;
        const int threads = 4;
        std::vector<std::atomic<int>> runs(perThread * threads);
        std::atomic<int> wrong{0};
        ScopedTasks attachers({}, 120000);
        for (int t = 0; t < threads; ++t) {
            attachers.thread([&, t] {
                QList<QFuture<int>> chains;
                for (int i = 0; i < perThread; ++i) {
                    const int value = t * perThread + i;
                    QFuture<int> running = finishedByThePool(value);
                    for (volatile int spin = 0; spin < (i * 7 + t) % 3000;)
                        spin = spin + 1;
                    chains << FutureRelay::after(running, [&, value](QFuture<int> relayed) {
                        return relayed.then([&, value](int got) {
                            runs[value].fetch_add(1);
                            if (got != value)
                                wrong.fetch_add(1);
                            return got;
                        });
                    });
                    if (chains.size() == 64) {
                        for (QFuture<int> &chain : chains)
                            chain.waitForFinished();
                        chains.clear();
                    }
                }
                for (QFuture<int> &chain : chains)
                    chain.waitForFinished();
            });
        }
        QVERIFY(attachers.waitAll(120000));
        int notOnce = 0;
        for (const std::atomic<int> &count : runs)
            notOnce += count.load() != 1 ? 1 : 0;
        QCOMPARE(notOnce, 0);
        QCOMPARE(wrong.load(), 0);
    }

    // The outcome passes whole: a result, the very exception (class, text and
    // description) and a cancellation, for futures with and without a value.
    void theOutcomePassesWhole()
    {
        QCOMPARE(FutureRelay::after(QtFuture::makeReadyFuture(7), [](QFuture<int> f) { return f; }).result(), 7);

        QFutureInterface<void> failing;
        failing.reportStarted();
        QFuture<void> relayed = FutureRelay::after(failing.future(), [](QFuture<void> f) { return f; });
        failing.reportException(TextException(QStringLiteral("text"), QStringLiteral("description")));
        failing.reportFinished();
        try {
            relayed.waitForFinished();
            QFAIL("no exception");
        } catch (const TextException &e) {
            QCOMPARE(e.text(), QStringLiteral("text"));
            QCOMPARE(e.description(), QStringLiteral("description"));
        }

        QFutureInterface<int> cancelled;
        cancelled.reportStarted();
        std::atomic<bool> heard{false};
        std::atomic<bool> valued{false};
        QFuture<void> told = FutureRelay::after(cancelled.future(), [&](QFuture<int> f) {
            return f.then([&](int) { valued = true; }).onCanceled([&] { heard = true; });
        });
        cancelled.reportCanceled();
        cancelled.reportFinished();
        told.waitForFinished();
        QVERIFY(heard);
        QVERIFY(!valued);
    }

    // A future moved onto a thread finishes there, so that thread may attach
    // to it late; a wait on another thread needs no turning loop.
    void onTheContextsThread()
    {
        QObject context;
        QFuture<int> here = FutureRelay::to(&context, finishedByThePool(11));
        QVERIFY(waitFor(here));
        QThread *ranOn = nullptr;
        QFuture<int> late = here.then([&](int value) {
            ranOn = QThread::currentThread();
            return value;
        });
        QCOMPARE(late.result(), 11);
        QCOMPARE(ranOn, QThread::currentThread());

        // Waited for on the main thread without a loop: the relay thread finishes it.
        QFuture<int> waited = FutureRelay::after(finishedByThePool(12), [](QFuture<int> f) {
            return f.then([](int value) { return value + 1; });
        });
        QCOMPARE(waited.result(), 13);
    }

    // A step attached at once to the future that whenFinished hands over runs
    // once. The watchers hear of a finish before the finishing thread runs the
    // future's own continuations, so a step attached to the running future
    // itself then ran twice (a crash on its moved-out promise, as in the peers'
    // answer to a flow run). Here the finishing thread shares one processor
    // with this thread at the lowest priority, so this thread runs the moment
    // the watcher's event is posted: in the middle of the finish, each time.
    void aStepAttachedWhenFinishedRunsOnce()
    {
        cpu_set_t before;
        QCOMPARE(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        QCOMPARE(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
        const auto restore = qScopeGuard([&] { pthread_setaffinity_np(pthread_self(), sizeof before, &before); });

        QObject context;
        const int count = 100;
        std::vector<std::atomic<int>> runs(count);
        int called = 0;
        // The loop waits in its dispatcher, woken by the watcher's event.
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        for (int i = 0; i < count; ++i) {
            QFutureInterface<int> promise;
            promise.reportStarted();
            FutureRelay::whenFinished(&context, promise.future(), [&](QFuture<int> done) {
                ++called;
                done.then(QtFuture::Launch::Sync, [&](int got) { runs[got].fetch_add(1); });
                loop.quit();
            });
            QThread *finisher = QThread::create([promise, i, one]() mutable {
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                promise.reportResult(i);
                promise.reportFinished();
            });
            limit.start(10000);
            finisher->start(QThread::IdlePriority);
            loop.exec();
            QCOMPARE(called, i + 1);
            QVERIFY(finisher->wait(10000));
            delete finisher;
        }
        int notOnce = 0;
        for (const std::atomic<int> &ran : runs)
            notOnce += ran.load() != 1 ? 1 : 0;
        QCOMPARE(notOnce, 0);
    }

    // A chain guarded by an object runs on that object's thread while it
    // lives; when the object is destroyed first, the steps that would touch it
    // never run and the chain ends cancelled, in a Debug build as in a Release
    // one (Qt's own then(object, ...) asserts there).
    void aGuardedChainFollowsItsObject()
    {
        auto *context = new QObject;
        QThread *ranOn = nullptr;
        QFuture<int> alive = FutureRelay::on(context, finishedByThePool(5), [&](QFuture<int> done) {
            return done.then([&](int value) {
                ranOn = QThread::currentThread();
                return value * 2;
            });
        });
        QVERIFY(waitFor(alive));
        QCOMPARE(alive.result(), 10);
        QCOMPARE(ranOn, QThread::currentThread());

        QFutureInterface<int> running;
        running.reportStarted();
        std::atomic<int> touched{0};
        std::atomic<bool> told{false};
        QFuture<void> gone = FutureRelay::on(context, running.future(), [&](QFuture<int> done) {
            return done.then([&](int) { touched.fetch_add(1); })
                .onCanceled([&] { told = true; })
                .onFailed([&] { touched.fetch_add(1); });
        });
        QFuture<int> moved = FutureRelay::to(context, running.future());
        // A step after onFailed runs all the same: onFailed ends the
        // cancellation, so such a step must guard the object itself.
        std::atomic<bool> afterFailureStep{false};
        QFuture<void> past = FutureRelay::to(context, running.future())
                                 .then([&](int) { touched.fetch_add(1); })
                                 .onFailed([&] { touched.fetch_add(1); })
                                 .then([&] { afterFailureStep = true; });
        delete context;
        running.reportResult(1);
        running.reportFinished();
        QVERIFY(waitFor(gone));
        QVERIFY(waitFor(moved));
        QVERIFY(waitFor(past));
        QVERIFY(moved.isCanceled());
        QCOMPARE(touched.load(), 0);
        QVERIFY(told);
        QVERIFY(afterFailureStep);
        QVERIFY(!past.isCanceled());
    }

    // The relay thread ended (as the application object goes) while other
    // threads keep relaying: every relayed future finishes, with its value or
    // cancelled, none is posted to a deleted object, and a later use starts
    // the thread again.
    void anEndedRelayThreadLeavesNoFutureHanging()
    {
        std::atomic<bool> stop{false};
        std::atomic<int> hanging{0};
        std::atomic<int> relayed{0};
        ScopedTasks relayers([&stop] { stop = true; }, 60000);
        for (int t = 0; t < 3; ++t) {
            relayers.thread([&] {
                while (!stop) {
                    QFuture<int> chain = FutureRelay::after(finishedByThePool(1), [](QFuture<int> f) { return f; });
                    QDeadlineTimer deadline(20000);
                    while (!chain.isFinished() && !deadline.hasExpired())
                        QThread::yieldCurrentThread();
                    if (!chain.isFinished())
                        hanging.fetch_add(1);
                    else if (!chain.isCanceled())
                        relayed.fetch_add(1);
                }
            });
        }
        // The relay thread is ended 200 times, and on until the relayers have
        // carried a chain through the churn: on a loaded machine they may not
        // have run at all in the first 40 ms.
        const QDeadlineTimer churn(30000);
        for (int round = 0; round < 200 || (relayed.load() == 0 && !churn.hasExpired()); ++round) {
            QThread::usleep(200);
            FutureRelayDetail::stopRelayThread();
        }
        stop = true;
        QVERIFY(relayers.waitAll(60000));
        QCOMPARE(hanging.load(), 0);
        QVERIFY(relayed.load() > 0);
        QCOMPARE(FutureRelay::after(finishedByThePool(3), [](QFuture<int> f) { return f; }).result(), 3);
    }
};

KV_TEST_GUILESS_MAIN(TestFutureRelay)
#include "tst_futurerelay.moc"
