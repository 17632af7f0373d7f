#pragma once

#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QFuture>
#include <QFutureInterface>

#include <functional>
#include <type_traits>

// The one order in which this process writes to the point database: the flows
// (the selection flows among them) and the passes of the change sets other
// terminals send. A work takes its place when it is submitted, on the
// submitting thread, and the works run one at a time, in that order, on the
// order's own thread, whose connection every statement of the work uses (a
// statement issued off the main thread runs at once on its thread). So a work
// reads what every work submitted before it left, and one submitted after it
// never slips in between. A work never submits another one and waits for it
// (it would wait for itself).
//
// A work never waits on the network or on the main thread inside its turn:
// such a wait goes through `awayFromTurn` (the order goes on meanwhile, and the
// work comes back in a new turn, so it reads again what it decides on) or
// `onMainThread` (given up on when the order is cleared before it started).
//
// A work that has committed (`markCommitted`, called by the flows'
// transaction) keeps its place whatever happens to the order afterwards: a
// clear or a stop never drops the turn it takes again, so its caller hears
// the success that is stored. A quit stops the order (`stop`): the works not
// started are dropped, the running one is interrupted (its statement ends,
// its waits for the write lock and away from its turn end) and waited for,
// so nothing it reaches is destroyed while it runs.
//
// A clear counts from the moment the running work took its turn, not from the
// moment it starts a wait: one that lands just before the work goes away, or
// asks for the main thread, gives the work up all the same (unless it has
// committed), so nothing uncommitted is written after a clear.
class WriteOrder
{
public:
    WriteOrder(const WriteOrder &) = delete;
    WriteOrder &operator=(const WriteOrder &) = delete;

    // The process's order.
    static WriteOrder &instance();

    // Takes the next place for `work`. The future carries what it returns or
    // throws; it is cancelled when the order is cleared before the work started.
    template <typename Work>
    auto submit(Work work) -> QFuture<std::invoke_result_t<Work>>;

    // Drops the works that have not started (their futures are cancelled) and
    // waits up to `ms` for the one running; true when nothing runs any more.
    bool clear(int ms);
    // Waits up to `ms` for every work submitted; true when none is left.
    bool waitForDone(int ms);
    // Whether the calling thread is the order's own.
    static bool onOrderThread();
    // How many places have been taken so far (a work back from away from its
    // turn takes a new one): a watcher waits on it to know a work has queued.
    quint64 placesTaken() const;

    // Drops the works that have not started and interrupts the running one
    // (its statement, its write-lock wait and its waits away from its turn
    // end), then waits for it up to `ms`, running `serve` between looks (the
    // caller's thread may own steps the work needs to end). The interruption
    // ends with the call; true when nothing runs any more.
    bool stop(int ms, const std::function<void()> &serve = {});
    // Whether the order is being stopped: a wait of a work ends.
    static bool stopping();

    // Called by a transaction committed on the order's thread: the running
    // work's change is stored, and its answer is success from now on.
    static void markCommitted();
    // Whether the running work on this thread has committed.
    static bool hasCommitted();

    // Called by a running work: leaves its turn, runs `wait` (a network call,
    // a turn of a record), then takes a new place at the end of the order and
    // returns once it is its turn again; what `wait` threw is rethrown then.
    // An AppException when the order was cleared since the work's turn began
    // (the work is given up on). Off the order's thread it only runs `wait`.
    static void awayFromTurn(const std::function<void()> &wait);
    // Waits in its turn until `future` has finished: for a step of the main
    // thread that what the work decides on depends on, and that the flows
    // after it must see (a model's reload). An AppException when the order is
    // cleared or stopped meanwhile, as `onMainThread`.
    template <typename T>
    static void awaitInTurn(const QFuture<T> &future);
    // Waits away from its turn until `future` has finished, or until the order
    // is stopped (then an AppException). A work that has committed waits for
    // it whatever happens: its answer follows the commit. Off the order's
    // thread it only waits.
    template <typename T>
    static void awaitAway(const QFuture<T> &future);
    // Runs `call` on the main thread and waits for it; an AppException when the
    // order is cleared since the work's turn began and before the call
    // started (it is then never run), so a
    // quit that waits for the order never waits on a main thread that waits
    // for it. On the main thread, or without an application, it runs at once.
    static void onMainThread(const std::function<void()> &call);

private:
    WriteOrder();
    ~WriteOrder();
    // How long the end of the process waits for a work still running once
    // it is interrupted.
    static constexpr int ExitWaitMs = 5000;
    // Queues `run`, or `drop` in its place once the order was cleared after it
    // was queued; a kept place is never dropped.
    void enqueue(std::function<void()> run, std::function<void()> drop, bool keep = false);
    // Takes a new turn for the running work; false when the order was cleared
    // since `clears` was read (a committed work keeps its place).
    bool retakeTurn(quint64 clears, bool keep);
    // The clears a wait of the calling work compares with: those counted when
    // its turn began (on the order's thread), else the current ones.
    static quint64 turnClears();
    // Waits until `finished` says so; false when the order was cleared or
    // stopped first.
    static bool waitInTurn(const std::function<bool()> &finished);
    // Waits until `finished` says so, or (with `heedStop`) the order is stopping.
    static void waitUntil(const std::function<bool()> &finished, bool heedStop);

    struct Private;
    Private *d;
};

template <typename T>
void WriteOrder::awaitInTurn(const QFuture<T> &future)
{
    if (!waitInTurn([&future] { return future.isFinished(); }))
        throw AppException();
}

template <typename T>
void WriteOrder::awaitAway(const QFuture<T> &future)
{
    if (future.isFinished())
        return;
    const bool heedStop = !hasCommitted();
    awayFromTurn([&future, heedStop] { waitUntil([&future] { return future.isFinished(); }, heedStop); });
    if (!future.isFinished())
        throw AppException();
}

template <typename Work>
auto WriteOrder::submit(Work work) -> QFuture<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    QFutureInterface<Result> promise;
    promise.reportStarted();
    QFuture<Result> future = promise.future();
    enqueue(
        [promise, work = std::move(work)]() mutable { AsyncSQLQueryDetail::fulfil(promise, work); },
        [promise]() mutable {
            promise.reportCanceled();
            promise.reportFinished();
        });
    return future;
}
