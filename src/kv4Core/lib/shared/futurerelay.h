#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QMutex>
#include <QThread>

#include <exception>
#include <functional>
#include <type_traits>

// Continuations on a future that another thread may be finishing.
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
//    or one whose last step runs with a context object of this thread
//    (then(this, ...)) and so finishes here;
//  - otherwise through FutureRelay: a future that someone else started (a
//    flow's result, a model's or a journal's write, a network reply awaited
//    on the pool) is watched, and its outcome is handed to a relay future
//    whose chain was attached before it could finish.
// A QFutureWatcher hears of the finish under the future's own lock, exactly
// once whatever the timing. The watchers live on a relay thread of their own,
// so neither the caller's thread nor its event loop is needed, and a caller
// may wait for the result on any thread.
namespace FutureRelay {

// Gives `chain` a future with the outcome of `running` (its results, its
// exception or its cancellation) and returns what `chain` returns. The chain
// is in place before that future can finish; it finishes on the relay thread,
// so steps without a context object run there: they are short, and never wait
// for another relayed future (the relay thread would wait for itself).
template <typename T, typename Chain>
auto after(QFuture<T> running, Chain chain) -> std::invoke_result_t<Chain, QFuture<T>>;

// `running`'s outcome, in a future that finishes on the thread of `context`
// (never, when `context` is gone first): that thread may attach to it at any
// time. Its waiters need that thread's event loop to turn.
template <typename T>
QFuture<T> to(QObject *context, QFuture<T> running);

} // namespace FutureRelay

namespace FutureRelayDetail {

struct RelayThread
{
    QMutex lock;
    QThread *thread = nullptr;
    QObject *home = nullptr;
};

inline RelayThread &relayThread()
{
    static RelayThread relay;
    return relay;
}

// Ends the relay thread with the application object; a later use starts it again.
inline void stopRelayThread()
{
    RelayThread &relay = relayThread();
    const QMutexLocker lock(&relay.lock);
    if (!relay.thread)
        return;
    relay.thread->quit();
    relay.thread->wait();
    delete relay.thread;
    relay.thread = nullptr;
    relay.home = nullptr;
}

// The object the watchers are children of, on the relay thread.
inline QObject *relayHome()
{
    RelayThread &relay = relayThread();
    const QMutexLocker lock(&relay.lock);
    if (!relay.thread) {
        relay.thread = new QThread;
        relay.thread->setObjectName(QStringLiteral("FutureRelay"));
        relay.home = new QObject;
        relay.home->moveToThread(relay.thread);
        // Deleted, with the watchers left, as the thread ends.
        QObject::connect(relay.thread, &QThread::finished, relay.home, &QObject::deleteLater);
        relay.thread->start();
        qAddPostRoutine(&stopRelayThread);
    }
    return relay.home;
}

// Calls `finished` on the relay thread once `running` has finished.
inline void watch(const QFuture<void> &running, std::function<void()> finished)
{
    QObject *home = relayHome();
    QMetaObject::invokeMethod(home, [home, running, finished = std::move(finished)] {
        auto *watcher = new QFutureWatcher<void>(home);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, finished] {
            finished();
            watcher->deleteLater();
        });
        watcher->setFuture(running);
    });
}

// Hands the outcome of the finished `from` to `to` and finishes it.
template <typename T>
void pass(QFuture<T> from, QFutureInterface<T> &to)
{
    try {
        if constexpr (std::is_void_v<T>) {
            from.waitForFinished(); // rethrows what the work threw
        } else {
            const QList<T> results = from.results(); // rethrows what the work threw
            if (!results.isEmpty())
                to.reportResults(results);
        }
        if (from.isCanceled())
            to.reportCanceled();
    } catch (...) {
        to.reportException(std::current_exception());
    }
    to.reportFinished();
}

} // namespace FutureRelayDetail

template <typename T, typename Chain>
auto FutureRelay::after(QFuture<T> running, Chain chain) -> std::invoke_result_t<Chain, QFuture<T>>
{
    QFutureInterface<T> relay;
    relay.reportStarted();
    auto last = chain(relay.future());
    FutureRelayDetail::watch(QFuture<void>(running),
                             [running, relay]() mutable { FutureRelayDetail::pass(running, relay); });
    return last;
}

template <typename T>
QFuture<T> FutureRelay::to(QObject *context, QFuture<T> running)
{
    return after(std::move(running), [context](QFuture<T> relayed) {
        if constexpr (std::is_void_v<T>)
            return relayed.then(context, [] {});
        else
            return relayed.then(context, [](T value) { return value; });
    });
}
