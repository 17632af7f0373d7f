#pragma once

#include "appexception.h"

#include <QSqlError>

// A failed SQL statement, carrying the driver's error.
class DBException : public AppException
{
public:
    explicit DBException(QSqlError error) : m_error(std::move(error)) {}

    void raise() const override { throw *this; }
    DBException *clone() const override { return new DBException(*this); }

    QString text() const override;
    QString description() const override;

    const QSqlError &error() const { return m_error; }

private:
    QSqlError m_error;
};
