#pragma once

#include "shared/appexception.h"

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
