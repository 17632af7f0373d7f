#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

// Continuations on a future that another thread may be finishing, and
// continuations that touch an object that may be destroyed first.
//
// In Qt 6.4 a continuation (then, onFailed, onCanceled, and the step that
// unwrap attaches to the inner future) that is attached on one thread while
// another thread is finishing the future runs twice: the attaching thread sees
// the future finished and runs it at once, stores it all the same, and the
// finishing thread then runs the stored one again with its promise already
// moved out (a crash, or the step's effect twice). So a continuation is only
// ever attached where the future cannot finish meanwhile:
//  - before the work starts: AsyncSQLQuery::runThen, readThen and startThen
//    take the chain first, for work on the pool;
//  - on the thread that finishes the future: a future this thread made ready,
//    or one that FutureRelay::on or FutureRelay::to finishes on this thread;
//  - otherwise through FutureRelay::after: a future that someone else started
//    (a flow's result, a model's or a journal's write, a network reply
//    awaited on the pool) is watched, and its outcome is handed to a relay
//    future whose chain was attached before it could finish.
//
// A step that touches an object (a model, a service, a page) never takes that
// object as the context of Qt's own then(object, ...) or onFailed(object, ...):
// when the object is gone before the future finishes, Qt 6.4 asserts in a
// Debug build (Q_ASSERT(context) in qfuture_impl.h) and silently cancels the
// step in a Release build, and every later step of the chain attached with a
// context meets the same assertion. Such a chain is written
//     FutureRelay::on(this, work, [this](QFuture<T> done) {
//         return done.then([this](T value) { ... }).onFailed([this](const AppException &e) { ... });
//     });
// (or FutureRelay::to(this, work).then([this](T value) { ... }) on this
// object's thread): the steps, attached without a context, run on the
// object's thread while it lives, or not at all; a step that returns a
// further future of work goes through FutureRelay::to(this, ...) again before
// unwrap. Steps that run on a cancellation run when the object is gone too:
// onCanceled steps, then steps that take the future itself (then([](QFuture<T>)
// ...)), and every step after an onFailed or onCanceled step (in Qt 6.4 they
// end the cancellation: the future they give finishes as if all went well).
// Such a step never touches the object, or first checks a QPointer to it
// (read on the object's thread, where the step runs and the object is
// destroyed). A step for every outcome, the cancelled one included, is
// better written FutureRelay::whenFinished(this, work, [this](QFuture<T> done) { ... }).
//
// A QFutureWatcher hears of the finish under the future's own lock, exactly
// once whatever the timing. The watchers of `after` live on a relay thread of
// their own, so neither the caller's thread nor its event loop is needed, and
// a caller may wait for the result on any thread.
namespace FutureRelay {

// Gives `chain` a future with the outcome of `running` (its results, its
// exception or its cancellation) and returns what `chain` returns. The chain
// is in place before that future can finish; it finishes on the relay thread,
// so steps without a context object run there: they are short, and never wait
// for another relayed future (the relay thread would wait for itself). Once
// the application object is gone (or while it tears the relay thread down)
// nothing is relayed: the chain's future is cancelled.
template <typename T, typename Chain>
auto after(QFuture<T> running, Chain chain) -> std::invoke_result_t<Chain, QFuture<T>>;

// The same, guarded by `context`: the future `chain` gets finishes on the
// thread of `context` while `context` lives, so steps attached to it without
// a context object run there and may touch `context`. When `context` is gone
// before `running` finishes, it is cancelled instead (then and onFailed steps
// are skipped; the steps after an onFailed or onCanceled step are not, see
// above). Waiters of the returned future need that thread's event loop
// to turn. `context` must be alive when this is called.
template <typename T, typename Chain>
auto on(QObject *context, QFuture<T> running, Chain chain) -> std::invoke_result_t<Chain, QFuture<T>>;

// `running`'s outcome, in a future that finishes on the thread of `context`
// while `context` lives, cancelled when it is gone first (see `on`): that
// thread may attach to it at any time.
template <typename T>
QFuture<T> to(QObject *context, QFuture<T> running);

// Calls `finished` with `running`'s outcome (in a future of its own, which
// steps may be attached to at once), once it has finished in any way (a
// result, an exception, a cancellation), on the thread of `context` while
// `context` lives; never once `context` is gone. For a step that must follow
// every outcome, which a chain on a cancelled future would skip.
template <typename T, typename Finished>
void whenFinished(QObject *context, QFuture<T> running, Finished finished);

} // namespace FutureRelay

namespace FutureRelayDetail {

// The receiving end of a relay: finished by `pass`, or cancelled as the last
// holder lets go of it unfinished (a refused or dropped hand-over), so that no
// waiter and no chain is left hanging.
template <typename T>
class Handover
{
public:
    Handover() { m_to.reportStarted(); }
    ~Handover() { cancel(); }
    Handover(const Handover &) = delete;
    Handover &operator=(const Handover &) = delete;

    QFuture<T> future() { return m_to.future(); }

    // Cancels and finishes, unless already finished.
    void cancel()
    {
        if (!m_to.isFinished()) {
            m_to.reportCanceled();
            m_to.reportFinished();
        }
    }

    // Hands the outcome of the finished `from` over and finishes.
    void pass(QFuture<T> from)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                from.waitForFinished(); // rethrows what the work threw
            } else {
                const QList<T> results = from.results(); // rethrows what the work threw
                if (!results.isEmpty())
                    m_to.reportResults(results);
            }
            if (from.isCanceled())
                m_to.reportCanceled();
        } catch (...) {
            m_to.reportException(std::current_exception());
        }
        m_to.reportFinished();
    }

private:
    QFutureInterface<T> m_to;
};

struct RelayThread
{
    QMutex lock;
    QThread *thread = nullptr;
    QObject *home = nullptr;
    bool stopping = false;
};

inline RelayThread &relayThread()
{
    static RelayThread relay;
    return relay;
}

// Ends the relay thread with the application object; a later use starts it
// again while an application object exists. A watch that arrives while the
// thread is being ended is refused, so nothing is posted to an object being
// deleted; the lock is not held while the thread is waited for, as the relay
// thread's own steps may start watches.
inline void stopRelayThread()
{
    RelayThread &relay = relayThread();
    QThread *ending = nullptr;
    {
        const QMutexLocker lock(&relay.lock);
        if (!relay.thread)
            return;
        ending = relay.thread;
        relay.stopping = true;
    }
    ending->quit();
    ending->wait();
    // `home` and the watchers left on it were deleted as the thread ended; the
    // hand-overs they held cancelled their futures.
    delete ending;
    const QMutexLocker lock(&relay.lock);
    relay.thread = nullptr;
    relay.home = nullptr;
    relay.stopping = false;
}

// Starts the relay thread; called with the lock held.
inline void startRelayThread(RelayThread &relay)
{
    relay.thread = new QThread;
    relay.thread->setObjectName(QStringLiteral("FutureRelay"));
    relay.home = new QObject;
    relay.home->moveToThread(relay.thread);
    // Deleted, with the watchers left, as the thread ends.
    QObject::connect(relay.thread, &QThread::finished, relay.home, &QObject::deleteLater);
    relay.thread->start();
    qAddPostRoutine(&stopRelayThread);
}

// A watcher, on the thread it is moved to, that calls `finished` once `running` has finished.
inline void watchFrom(QObject *parent, QThread *thread, const QFuture<void> &running, std::function<void()> finished)
{
    auto *watcher = new QFutureWatcher<void>(parent);
    if (!parent)
        watcher->moveToThread(thread);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, finished = std::move(finished)] {
        finished();
        watcher->deleteLater();
    });
    watcher->setFuture(running);
}

// Calls `finished` on the relay thread once `running` has finished. Refused
// (false, `finished` dropped) when there is no application object or the
// relay thread is being ended.
inline bool watch(const QFuture<void> &running, std::function<void()> finished)
{
    RelayThread &relay = relayThread();
    const QMutexLocker lock(&relay.lock);
    if (relay.stopping)
        return false;
    if (!relay.thread) {
        if (!QCoreApplication::instance())
            return false;
        startRelayThread(relay);
    }
    // Posted under the lock: the thread cannot be ended meanwhile.
    QObject *home = relay.home;
    QMetaObject::invokeMethod(home, [home, running, finished = std::move(finished)]() mutable {
        watchFrom(home, nullptr, running, std::move(finished));
    });
    return true;
}

// Calls `finished(true)` on the thread of `context` once `running` has
// finished while `context` lives, `finished(false)` there when it is gone. The
// guard is read on that thread only, where `context` is destroyed.
inline void watchOn(QObject *context, const QFuture<void> &running, std::function<void(bool)> finished)
{
    watchFrom(nullptr, context->thread(), running,
              [guard = QPointer<QObject>(context), finished = std::move(finished)] { finished(!guard.isNull()); });
}

} // namespace FutureRelayDetail

template <typename T, typename Chain>
auto FutureRelay::after(QFuture<T> running, Chain chain) -> std::invoke_result_t<Chain, QFuture<T>>
{
    auto handover = std::make_shared<FutureRelayDetail::Handover<T>>();
    auto last = chain(handover->future());
    FutureRelayDetail::watch(QFuture<void>(running), [running, handover] { handover->pass(running); });
    return last;
}

template <typename T, typename Chain>
auto FutureRelay::on(QObject *context, QFuture<T> running, Chain chain) -> std::invoke_result_t<Chain, QFuture<T>>
{
    auto handover = std::make_shared<FutureRelayDetail::Handover<T>>();
    auto last = chain(handover->future());
    FutureRelayDetail::watchOn(context, QFuture<void>(running), [running, handover](bool alive) {
        if (alive)
            handover->pass(running);
        else
            handover->cancel();
    });
    return last;
}

template <typename T>
QFuture<T> FutureRelay::to(QObject *context, QFuture<T> running)
{
    return on(context, std::move(running), [](QFuture<T> relayed) { return relayed; });
}

template <typename T, typename Finished>
void FutureRelay::whenFinished(QObject *context, QFuture<T> running, Finished finished)
{
    FutureRelayDetail::watchOn(context, QFuture<void>(running), [running, finished](bool alive) mutable {
        if (!alive)
            return;
        // The watchers hear of the finish before the finishing thread runs the
        // future's continuations: a step attached to `running` now would run
        // twice. `finished` gets a copy of the outcome, finished here.
        FutureRelayDetail::Handover<T> copy;
        copy.pass(running);
        finished(copy.future());
    });
}
