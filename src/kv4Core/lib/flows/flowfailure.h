#pragma once

#include "shared/appexception.h"

#include <QFuture>
#include <QJSValue>
#include <QList>

// The failure list a flow answers with: [text, description] of the exception.
QList<QJSValue> failureResult(const AppException &e);

// The one-element failure list [text] of the flows that give no description.
QList<QJSValue> failureMessage(const AppException &e);

// The failure list of an exception outside the family (a fault, not a refusal):
// ["Неизвестная ошибка", what it says].
QList<QJSValue> unexpectedFailure(const std::exception &e);

// Throws TextException(title, description), both translated in `context`.
[[noreturn]] void refuseTranslated(const char *context, const char *title, const char *description);

// The answer of the flows whose success is [false]; a failure list passes
// unchanged. A result already there (the flow's transaction ran in its turn)
// is answered at once: the flow never leaves its turn after its commit.
QFuture<QList<QJSValue>> falseOnSuccess(QFuture<QList<QJSValue>> result);
