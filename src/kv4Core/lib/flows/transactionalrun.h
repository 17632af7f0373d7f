#pragma once

#include "flows/flowfailure.h"
#include "flows/flowtransaction.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QFuture>
#include <QJSValue>
#include <QList>

#include <type_traits>

// The frame of a flow body that writes in one immediate transaction: one task
// on the global pool runs `read()` (the flow's typed parameters, read before
// anything is opened, so a refused value writes nothing; a wait for a
// record's turn), then opens the transaction and runs `body(transaction)`:
// the change's time is the second the transaction opened (FlowTransaction),
// never the moment the flow was asked for, and `read()` reads no time of the
// change. `body` waits for each query and
// write in turn and commits where its steps say. An AppException anywhere (a
// refusal, a failed statement, a failed begin or commit) rolls back, is logged
// by `logFailure` and becomes the failure list: the list `logFailure` returns,
// or [text, description] when it returns nothing. Success is the empty list.
// Any other exception rolls back and ends the future with it.
template <typename Read, typename Body, typename LogFailure>
QFuture<QList<QJSValue>> runInTransaction(SyncModel &journal, Read read, Body body, LogFailure logFailure)
{
    return AsyncSQLQuery::run([&journal, read = std::move(read), body = std::move(body),
                               logFailure = std::move(logFailure)]() mutable {
        try {
            read();
            FlowTransaction transaction(journal);
            body(transaction);
            return QList<QJSValue>();
        } catch (const AppException &e) {
            if constexpr (std::is_void_v<std::invoke_result_t<LogFailure &, const AppException &>>) {
                logFailure(e);
                return failureResult(e);
            } else {
                return QList<QJSValue>(logFailure(e));
            }
        }
    });
}

// The same for a flow without typed parameters.
template <typename Body, typename LogFailure>
QFuture<QList<QJSValue>> runInTransaction(SyncModel &journal, Body body, LogFailure logFailure)
{
    return runInTransaction(journal, [] {}, std::move(body), std::move(logFailure));
}
