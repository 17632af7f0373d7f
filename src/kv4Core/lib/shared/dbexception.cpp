#include "dbexception.h"

#include <QCoreApplication>

QString DBException::text() const
{
    switch (m_error.type()) {
    case QSqlError::ConnectionError:
    case QSqlError::UnknownError:
        return QCoreApplication::translate("DBException", "Ошибка подключения к базе данных");
    case QSqlError::StatementError:
        return QCoreApplication::translate("DBException", "Синтаксическая ошибка SQL");
    case QSqlError::TransactionError:
        return QCoreApplication::translate("DBException", "Ошибка транзакции");
    default:
        return QCoreApplication::translate("DBException", "Неизвестная ошибка базы данных");
    }
}

QString DBException::description() const
{
    return m_error.text();
}
