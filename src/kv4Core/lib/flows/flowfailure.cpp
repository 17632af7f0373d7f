#include "flowfailure.h"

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
