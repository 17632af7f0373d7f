#pragma once

#include "shared/threadconnectionregistry.h"

#include <QException>
#include <QFuture>
#include <QFutureInterface>
#include <QSqlQuery>
#include <QString>
#include <QThreadPool>
#include <QVariantList>

#include <type_traits>

// The one road by which SQL runs after start-up. A statement issued on the main
// thread goes to the global thread pool; one issued on any other thread runs at
// once on that thread's own connection, so a chain of continuations keeps one
// thread, one connection and one transaction. Values are always bound: the SQL
// text carries '?' placeholders and `binds` holds the values in order.
class AsyncSQLQuery
{
public:
    AsyncSQLQuery() = delete;

    // Runs on the point database. A failure arrives as DBException in the future.
    static QFuture<QSqlQuery> exec(const QString &sql, const QVariantList &binds = {});
    // The same on the logs database.
    static QFuture<QSqlQuery> logExec(const QString &sql, const QVariantList &binds = {});
    // Runs at once on the calling thread's connection; throws DBException. A
    // forward-only query walks its rows once, from the first to the last, and
    // the driver then keeps only the current row instead of every row read.
    static QSqlQuery execSync(const QString &sql, bool isLog, const QVariantList &binds = {},
                              bool forwardOnly = false);
    // Prepares the statement once and runs it at once for every set of values in
    // turn; throws DBException at the first failure (the sets before it stay run).
    static void execEachSync(const QString &sql, bool isLog, const QList<QVariantList> &bindSets);

    // Runs a piece of database work the way `exec` runs one statement: on the pool
    // when called on the main thread, at once otherwise. An exception thrown by the
    // work (DBException and the rest of the family) is carried in the future.
    template <typename Work>
    static auto run(Work work) -> QFuture<std::invoke_result_t<Work>>;

    // Runs a statement on the point database and hands its rows to `read` on the
    // thread that ran it, inside the same piece of work: a query's rows are only
    // ever read on its own connection's thread. The future carries what `read`
    // returns (plain values), or the statement's DBException.
    template <typename Read>
    static auto read(const QString &sql, const QVariantList &binds, Read read)
        -> QFuture<std::invoke_result_t<Read, QSqlQuery &>>;
    // `read` for a reader that walks the rows once, forward only (next() from
    // the start): large lists are read without the driver caching every row.
    template <typename Read>
    static auto readForward(const QString &sql, const QVariantList &binds, Read read)
        -> QFuture<std::invoke_result_t<Read, QSqlQuery &>>;

    // The forms to use when the caller follows the work with continuations:
    // `chain` gets the work's future, attaches what follows (then, onFailed, ...)
    // and returns the last future, which these return. The chain is in place
    // before the work starts. In Qt 6.4 a continuation attached on one thread
    // while another thread is finishing the future runs twice (the future is seen
    // finished, the continuation runs at once and is stored again, then the
    // finishing thread runs it once more with its promise already moved out): a
    // `.then` written after `run` or `read` returns meets exactly that when the
    // pool finishes a short statement first.
    template <typename Work, typename Chain>
    static auto runThen(Work work, Chain chain)
        -> std::invoke_result_t<Chain, QFuture<std::invoke_result_t<Work>>>;
    template <typename Read, typename Chain>
    static auto readThen(const QString &sql, const QVariantList &binds, Read read, Chain chain)
        -> std::invoke_result_t<Chain, QFuture<std::invoke_result_t<Read, QSqlQuery &>>>;
    // The same for a call that starts its own work through this class (a
    // repository's insert, a query pattern): `start` is called as the work, on
    // the pool, where that work runs at once; its result or exception is carried.
    template <typename Start, typename Chain>
    static auto startThen(Start start, Chain chain);
};

// One-line state of a connection, for failure records.
QString connectionDiagnostics(const QSqlDatabase &db);

namespace AsyncSQLQueryDetail {

// Runs the work and reports its result, or the exception it threw, to `promise`.
template <typename Result, typename Work>
void fulfil(QFutureInterface<Result> &promise, Work &work)
{
    try {
        if constexpr (std::is_void_v<Result>) {
            work();
        } else {
            promise.reportResult(work());
        }
    } catch (const QException &e) {
        promise.reportException(e);
    } catch (...) {
        promise.reportException(QUnhandledException(std::current_exception()));
    }
    promise.reportFinished();
}

} // namespace AsyncSQLQueryDetail

template <typename Work, typename Chain>
auto AsyncSQLQuery::runThen(Work work, Chain chain)
    -> std::invoke_result_t<Chain, QFuture<std::invoke_result_t<Work>>>
{
    using Result = std::invoke_result_t<Work>;
    QFutureInterface<Result> promise;
    promise.reportStarted();
    auto last = chain(promise.future());
    if (ThreadConnectionRegistry::isMainThread()) {
        // A plain pool task: unlike a QtConcurrent task, a thread that waits on
        // the future cannot take it over, so the work never runs on the main
        // thread (where it would share the default connection and could open
        // no transaction).
        QThreadPool::globalInstance()->start(
            [promise, work = std::move(work)]() mutable { AsyncSQLQueryDetail::fulfil(promise, work); });
    } else {
        AsyncSQLQueryDetail::fulfil(promise, work);
    }
    return last;
}

template <typename Start, typename Chain>
auto AsyncSQLQuery::startThen(Start start, Chain chain)
{
    return runThen(
        [start = std::move(start)]() mutable {
            auto started = start();
            if constexpr (std::is_same_v<decltype(started), QFuture<void>>)
                started.waitForFinished();
            else
                return started.result();
        },
        std::move(chain));
}

template <typename Work>
auto AsyncSQLQuery::run(Work work) -> QFuture<std::invoke_result_t<Work>>
{
    return runThen(std::move(work), [](auto future) { return future; });
}

template <typename Read, typename Chain>
auto AsyncSQLQuery::readThen(const QString &sql, const QVariantList &binds, Read read, Chain chain)
    -> std::invoke_result_t<Chain, QFuture<std::invoke_result_t<Read, QSqlQuery &>>>
{
    return runThen(
        [sql, binds, read = std::move(read)]() mutable {
            QSqlQuery query = execSync(sql, false, binds);
            return read(query);
        },
        std::move(chain));
}

template <typename Read>
auto AsyncSQLQuery::read(const QString &sql, const QVariantList &binds, Read read)
    -> QFuture<std::invoke_result_t<Read, QSqlQuery &>>
{
    return readThen(sql, binds, std::move(read), [](auto future) { return future; });
}

template <typename Read>
auto AsyncSQLQuery::readForward(const QString &sql, const QVariantList &binds, Read read)
    -> QFuture<std::invoke_result_t<Read, QSqlQuery &>>
{
    return run([sql, binds, read = std::move(read)]() mutable {
        QSqlQuery query = execSync(sql, false, binds, true);
        return read(query);
    });
}
