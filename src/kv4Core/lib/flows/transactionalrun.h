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
// on the global pool opens the transaction and runs `body(transaction)`, which
// waits for each query and write in turn and commits where its steps say. An
// AppException anywhere (a refusal, a failed statement, a failed begin or
// commit) rolls back, is logged by `logFailure` and becomes the failure list:
// the list `logFailure` returns, or [text, description] when it returns
// nothing. Success is the empty list. Any other exception rolls back and ends
// the future with it.
template <typename Body, typename LogFailure>
QFuture<QList<QJSValue>> runInTransaction(SyncModel &journal, Body body, LogFailure logFailure)
{
    return AsyncSQLQuery::run([&journal, body = std::move(body), logFailure = std::move(logFailure)]() mutable {
        try {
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
