#include "writeorder.h"

#include "shared/appexception.h"
#include "shared/asyncsqlquery/statementstop.h"
#include "shared/logmessage.h"
#include "shared/threadconnectionregistry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>

namespace {

thread_local bool t_orderThread = false;
// Whether the work running on this thread has committed a change.
thread_local bool t_committed = false;
// The clears counted when the running work on this thread took its turn: a
// clear after that gives the work up at its next wait, however soon it lands.
thread_local quint64 t_turnClears = 0;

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
// How often a wait away from the turn, and a stop, look again.
constexpr int StopPollMs = 5;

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
    // Raised by `stop`: the running work's statements and waits end.
    std::atomic_bool stopping{false};
};

WriteOrder::WriteOrder() : d(new Private)
{
    // The registry is made first, so that it outlives this order at exit: the
    // order's thread, ending then, still closes its connections through it.
    ThreadConnectionRegistry::instance();
    d->runner.setMaxThreadCount(1);
    d->runner.setExpiryTimeout(-1);
    d->runner.setObjectName(QStringLiteral("write-order"));
}

WriteOrder::~WriteOrder()
{
    // At process exit: what is queued is dropped, the running work is
    // interrupted and waited for. One that still runs keeps its pool (the
    // process is ending): deleting the pool would wait for it without bound.
    if (!stop(ExitWaitMs)) {
        KV_LOG(LogCritical, "WriteOrder::~WriteOrder", "[WRITEORDER] op=exit status=busy");
        return;
    }
    delete d;
}

WriteOrder &WriteOrder::instance()
{
    static WriteOrder order;
    return order;
}

void WriteOrder::enqueue(std::function<void()> run, std::function<void()> drop, bool keep)
{
    // The place and the queue's position are taken together, so two submitting
    // threads cannot swap them.
    static QMutex placing;
    QMutexLocker lock(&placing);
    const quint64 place = d->next++;
    d->runner.start([this, place, keep, run = std::move(run), drop = std::move(drop)] {
        // Read before the place is checked: a clear that lands between the two
        // drops the work or is seen at its first wait.
        const quint64 clears = d->clears.load();
        if (!keep && place < d->clearedBelow.load()) {
            drop();
            return;
        }
        t_orderThread = true;
        if (keep) {
            run(); // a place taken again: the work's own thread runs it
            return;
        }
        t_committed = false;
        t_turnClears = clears;
        // A stop ends the statement this work runs, and its wait for the write lock.
        std::optional<StatementStop> interruptible;
        ThreadConnectionRegistry *registry = ThreadConnectionRegistry::instance();
        if (registry && !registry->mainSettings().databaseName.isEmpty())
            interruptible.emplace(registry->database(), d->stopping);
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
    const quint64 clears = t_turnClears;
    // The next work may start (on another thread of the order) while this one waits.
    letGo();
    order.d->runner.releaseThread();
    std::exception_ptr failure;
    try {
        wait();
    } catch (...) {
        failure = std::current_exception();
    }
    const bool back = order.retakeTurn(clears, t_committed);
    order.d->runner.reserveThread();
    if (!back)
        throw AppException();
    if (failure)
        std::rethrow_exception(failure);
}

bool WriteOrder::retakeTurn(quint64 clears, bool keep)
{
    auto gate = std::make_shared<Gate>();
    enqueue(
        [gate] {
            gate->set(Gate::Granted);
            gate->waitPast(Gate::Granted);
        },
        [gate] { gate->set(Gate::Dropped); }, keep);
    if (gate->waitPast(Gate::Waiting) != Gate::Granted)
        return false;
    t_heldGate = gate;
    if (!keep && (d->clears.load() != clears || d->stopping.load())) {
        letGo();
        return false;
    }
    // A committed work kept through a clear waits on from the clears it came back to.
    t_turnClears = d->clears.load();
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
    const quint64 clears = turnClears();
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

bool WriteOrder::stop(int ms, const std::function<void()> &serve)
{
    d->stopping.store(true);
    d->clearedBelow.store(d->next.load());
    ++d->clears;
    QDeadlineTimer limit(ms);
    bool done = false;
    while (true) {
        if (serve)
            serve();
        done = d->runner.waitForDone(StopPollMs);
        if (done || limit.hasExpired())
            break;
    }
    d->stopping.store(false);
    return done;
}

quint64 WriteOrder::turnClears()
{
    return t_orderThread ? t_turnClears : instance().d->clears.load();
}

quint64 WriteOrder::placesTaken() const
{
    return d->next.load();
}

bool WriteOrder::stopping()
{
    return instance().d->stopping.load();
}

bool WriteOrder::waitInTurn(const std::function<bool()> &finished)
{
    WriteOrder &order = instance();
    const quint64 clears = turnClears();
    while (!finished()) {
        if (order.d->clears.load() != clears || order.d->stopping.load())
            return false;
        QThread::msleep(StopPollMs);
    }
    return true;
}

void WriteOrder::waitUntil(const std::function<bool()> &finished, bool heedStop)
{
    while (!finished() && !(heedStop && stopping()))
        QThread::msleep(StopPollMs);
}

void WriteOrder::markCommitted()
{
    if (t_orderThread)
        t_committed = true;
}

bool WriteOrder::hasCommitted()
{
    return t_committed;
}

bool WriteOrder::waitForDone(int ms)
{
    return d->runner.waitForDone(ms);
}

bool WriteOrder::onOrderThread()
{
    return t_orderThread;
}
