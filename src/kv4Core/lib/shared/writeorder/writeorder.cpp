#include "writeorder.h"

#include "shared/appexception.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <exception>
#include <memory>

namespace {

thread_local bool t_orderThread = false;

// A place taken again by a work that was away from its turn: the place's own
// runnable holds the order (it waits on the order's thread) until the work
// lets it go.
struct Gate
{
    enum State { Waiting, Granted, Dropped, Released };
    QMutex mutex;
    QWaitCondition changed;
    State state = Waiting;
    // What a call on the main thread threw, for its waiter.
    std::exception_ptr failure;

    void set(State next)
    {
        QMutexLocker lock(&mutex);
        state = next;
        changed.wakeAll();
    }
    // Waits until the state leaves `from`; returns the new one.
    State waitPast(State from)
    {
        QMutexLocker lock(&mutex);
        while (state == from)
            changed.wait(&mutex);
        return state;
    }
};

// The place the running work on this thread holds again, if any.
thread_local std::shared_ptr<Gate> t_heldGate;

void letGo()
{
    if (t_heldGate)
        t_heldGate->set(Gate::Released);
    t_heldGate.reset();
}

// How often a wait on the main thread looks whether the order was cleared.
constexpr int ClearPollMs = 50;

} // namespace

struct WriteOrder::Private
{
    // One thread, kept for good: its connection stays open between works. A
    // pool runs what it was given in the order it was given (one priority).
    QThreadPool runner;
    // Raised by `clear`: a work queued before it is dropped, not run.
    std::atomic<quint64> clearedBelow{0};
    std::atomic<quint64> next{0};
    // Counts the clears: a work away from its turn, or waiting on the main
    // thread, is given up on when it changes.
    std::atomic<quint64> clears{0};
};

WriteOrder::WriteOrder() : d(new Private)
{
    d->runner.setMaxThreadCount(1);
    d->runner.setExpiryTimeout(-1);
    d->runner.setObjectName(QStringLiteral("write-order"));
}

WriteOrder::~WriteOrder()
{
    // At process exit: what is queued is dropped, the running work is given a
    // moment to end.
    clear(ExitWaitMs);
    delete d;
}

WriteOrder &WriteOrder::instance()
{
    static WriteOrder order;
    return order;
}

void WriteOrder::enqueue(std::function<void()> run, std::function<void()> drop)
{
    // The place and the queue's position are taken together, so two submitting
    // threads cannot swap them.
    static QMutex placing;
    QMutexLocker lock(&placing);
    const quint64 place = d->next++;
    d->runner.start([this, place, run = std::move(run), drop = std::move(drop)] {
        if (place < d->clearedBelow.load()) {
            drop();
            return;
        }
        t_orderThread = true;
        run();
        letGo();
    });
}

bool WriteOrder::clear(int ms)
{
    d->clearedBelow.store(d->next.load());
    ++d->clears;
    return waitForDone(ms);
}

void WriteOrder::awayFromTurn(const std::function<void()> &wait)
{
    if (!t_orderThread) {
        wait();
        return;
    }
    WriteOrder &order = instance();
    const quint64 clears = order.d->clears.load();
    // The next work may start (on another thread of the order) while this one waits.
    letGo();
    order.d->runner.releaseThread();
    std::exception_ptr failure;
    try {
        wait();
    } catch (...) {
        failure = std::current_exception();
    }
    const bool back = order.retakeTurn(clears);
    order.d->runner.reserveThread();
    if (!back)
        throw AppException();
    if (failure)
        std::rethrow_exception(failure);
}

bool WriteOrder::retakeTurn(quint64 clears)
{
    auto gate = std::make_shared<Gate>();
    enqueue(
        [gate] {
            gate->set(Gate::Granted);
            gate->waitPast(Gate::Granted);
        },
        [gate] { gate->set(Gate::Dropped); });
    if (gate->waitPast(Gate::Waiting) != Gate::Granted)
        return false;
    t_heldGate = gate;
    if (d->clears.load() != clears) {
        letGo();
        return false;
    }
    return true;
}

void WriteOrder::onMainThread(const std::function<void()> &call)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    WriteOrder &order = instance();
    const quint64 clears = order.d->clears.load();
    auto gate = std::make_shared<Gate>();
    // Waiting: not started; Granted: running; Released: done; Dropped: given up on.
    QMetaObject::invokeMethod(
        app,
        [gate, &call] {
            {
                QMutexLocker lock(&gate->mutex);
                if (gate->state == Gate::Dropped)
                    return; // the waiter has left: `call` is gone with it
                gate->state = Gate::Granted;
            }
            try {
                call();
            } catch (...) {
                gate->failure = std::current_exception();
            }
            gate->set(Gate::Released);
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&gate->mutex);
    while (gate->state != Gate::Released) {
        if (gate->state == Gate::Waiting && order.d->clears.load() != clears) {
            gate->state = Gate::Dropped;
            throw AppException();
        }
        gate->changed.wait(&gate->mutex, ClearPollMs);
    }
    if (gate->failure)
        std::rethrow_exception(gate->failure);
}

bool WriteOrder::waitForDone(int ms)
{
    return d->runner.waitForDone(ms);
}

bool WriteOrder::onOrderThread()
{
    return t_orderThread;
}
