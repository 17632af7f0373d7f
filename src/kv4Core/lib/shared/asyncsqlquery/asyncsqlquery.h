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

template <typename Work>
auto AsyncSQLQuery::run(Work work) -> QFuture<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    QFutureInterface<Result> promise;
    promise.reportStarted();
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
    return promise.future();
}

template <typename Read>
auto AsyncSQLQuery::read(const QString &sql, const QVariantList &binds, Read read)
    -> QFuture<std::invoke_result_t<Read, QSqlQuery &>>
{
    return run([sql, binds, read = std::move(read)]() mutable {
        QSqlQuery query = execSync(sql, false, binds);
        return read(query);
    });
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
