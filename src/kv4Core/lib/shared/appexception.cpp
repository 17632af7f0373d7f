#include "appexception.h"

#include <QCoreApplication>

QString AppException::text() const
{
    return QCoreApplication::translate("AppException", "Неизвестная ошибка");
}

QString AppException::description() const
{
    return {};
}
