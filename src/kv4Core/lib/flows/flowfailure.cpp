#include "flowfailure.h"

QList<QJSValue> failureResult(const AppException &e)
{
    return {QJSValue(e.text()), QJSValue(e.description())};
}

QList<QJSValue> failureMessage(const AppException &e)
{
    return {QJSValue(e.text())};
}
