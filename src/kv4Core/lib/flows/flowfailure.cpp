#include "flowfailure.h"

#include "shared/futurerelay.h"
#include "shared/textexception.h"

#include <QCoreApplication>

QList<QJSValue> failureResult(const AppException &e)
{
    return {QJSValue(e.text()), QJSValue(e.description())};
}

QList<QJSValue> failureMessage(const AppException &e)
{
    return {QJSValue(e.text())};
}

QList<QJSValue> unexpectedFailure(const std::exception &e)
{
    return {QJSValue(QCoreApplication::translate("FlowFailure", "Неизвестная ошибка")),
            QJSValue(QString::fromLocal8Bit(e.what()))};
}

void refuseTranslated(const char *context, const char *title, const char *description)
{
    throw TextException(QCoreApplication::translate(context, title), QCoreApplication::translate(context, description));
}

namespace {

QList<QJSValue> falseWhenEmpty(const QList<QJSValue> &values)
{
    return values.isEmpty() ? QList<QJSValue>{QJSValue(false)} : values;
}

} // namespace

QFuture<QList<QJSValue>> falseOnSuccess(QFuture<QList<QJSValue>> result)
{
    if (result.isFinished() && !result.isCanceled() && result.resultCount() > 0)
        return QtFuture::makeReadyFuture(falseWhenEmpty(result.result()));
    // The flow's work ends elsewhere: the step is attached through the relay.
    return FutureRelay::after(result, [](QFuture<QList<QJSValue>> done) {
        return done.then(QtFuture::Launch::Sync, [](const QList<QJSValue> &values) { return falseWhenEmpty(values); });
    });
}
