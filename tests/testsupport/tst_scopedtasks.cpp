// Work that reaches into a test's stack ends before the stack does: the end
// of a ScopedTasks first frees what the work waits on, then waits for every
// piece of it, however it was started; a piece dropped unrun counts as ended.

#include "heldpool.h"
#include "scopedtasks.h"
#include "testcaseregistry.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>

class TestScopedTasks : public QObject
{
    Q_OBJECT

private slots:
    void theScopeOutlivesItsWork_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"start", "run", "thread", "wrap"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void theScopeOutlivesItsWork()
    {
        QFETCH(QString, how);
        std::atomic<int> ended{0};
        std::function<void()> later;
        {
            QSemaphore entered, go;
            ScopedTasks tasks([&go] { go.release(); });
            auto work = [&] {
                entered.release();
                go.acquire(); // freed only by the end of the scope
                QThread::msleep(50);
                ++ended;
            };
            if (how == QLatin1String("start"))
                tasks.start(QThreadPool::globalInstance(), work);
            else if (how == QLatin1String("run"))
                static_cast<void>(tasks.run(work));
            else if (how == QLatin1String("thread"))
                tasks.thread(work);
            else
                QThreadPool::globalInstance()->start(std::function<void()>(tasks.wrap(work)));
            entered.acquire();
            QCOMPARE(ended.load(), 0);
        }
        QCOMPARE(ended.load(), 1);
    }

    // A wrapped work that is never called (a queue cleared before it ran)
    // ends when its last copy goes; one called ends when its call returns.
    void aWorkEndsWhenCalledOrDropped()
    {
        ScopedTasks tasks;
        {
            auto dropped = tasks.wrap([] {});
            auto copy = dropped;
            QVERIFY(!tasks.waitAll(0));
        }
        QVERIFY(tasks.waitAll(0));
        auto called = tasks.wrap([](int n) { return n + 1; });
        QVERIFY(!tasks.waitAll(0));
        QCOMPARE(called(1), 2);
        QVERIFY(tasks.waitAll(0));
    }

    // Holding the pool and letting it go, back to back: each hold's tasks
    // have left its semaphores before the next hold is made.
    void heldPoolsBackToBack()
    {
        for (int i = 0; i < 200; ++i) {
            HeldPool held;
            ScopedTasks releaser;
            releaser.thread([&held] { held.release(); });
            QCOMPARE(QtConcurrent::run([i] { return i; }).result(), i);
        }
    }
};

KV_TEST_GUILESS_MAIN(TestScopedTasks)
#include "tst_scopedtasks.moc"
