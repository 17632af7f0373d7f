#pragma once

#include "shared/threadconnectionregistry.h"

#include <QException>
#include <QFuture>
#include <QFutureInterface>
#include <QSqlQuery>
#include <QString>
#include <QThreadPool>
#include <QVariantList>
#include <QtConcurrent/QtConcurrentRun>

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
    // Runs at once on the calling thread's connection; throws DBException.
    static QSqlQuery execSync(const QString &sql, bool isLog, const QVariantList &binds = {});
    // Prepares the statement once and runs it at once for every set of values in
    // turn; throws DBException at the first failure (the sets before it stay run).
    static void execEachSync(const QString &sql, bool isLog, const QList<QVariantList> &bindSets);

    // Runs a piece of database work the way `exec` runs one statement: on the pool
    // when called on the main thread, at once otherwise. An exception thrown by the
    // work (DBException and the rest of the family) is carried in the future.
    template <typename Work>
    static auto run(Work work) -> QFuture<std::invoke_result_t<Work>>;
};

// One-line state of a connection, for failure records.
QString connectionDiagnostics(const QSqlDatabase &db);

template <typename Work>
auto AsyncSQLQuery::run(Work work) -> QFuture<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    if (ThreadConnectionRegistry::isMainThread())
        return QtConcurrent::run(QThreadPool::globalInstance(), std::move(work));

    QFutureInterface<Result> promise;
    promise.reportStarted();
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
    return promise.future();
}
