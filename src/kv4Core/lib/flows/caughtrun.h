#pragma once

#include "flows/flowfailure.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QFuture>
#include <QJSValue>
#include <QList>

// The frame of a flow body that needs no transaction: one task on the global
// pool runs `body()`, which waits for each of its steps. An AppException (a
// refusal, a failed statement) is handed to `logFailure` and becomes the
// failure list [text, description]; success is the empty list. Any other
// exception ends the future with it.
template <typename Body, typename LogFailure>
QFuture<QList<QJSValue>> runCaught(Body body, LogFailure logFailure)
{
    return AsyncSQLQuery::run([body = std::move(body), logFailure = std::move(logFailure)]() mutable {
        try {
            body();
            return QList<QJSValue>();
        } catch (const AppException &e) {
            logFailure(e);
            return failureResult(e);
        }
    });
}
