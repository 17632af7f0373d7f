#include "flowfailure.h"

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
