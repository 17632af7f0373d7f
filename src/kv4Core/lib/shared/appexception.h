#pragma once

#include <QException>
#include <QString>

// Root of every failure the core reports. Deriving from QException lets an
// exception cross threads inside a QFuture with its dynamic class and data.
class AppException : public QException
{
public:
    AppException() = default;
    ~AppException() override = default;

    void raise() const override { throw *this; }
    AppException *clone() const override { return new AppException(*this); }

    virtual QString text() const;
    virtual QString description() const;
};
