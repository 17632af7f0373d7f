#pragma once

#include "appexception.h"

// A failure described by its thrower: message and description as given.
class TextException : public AppException
{
public:
    TextException(QString message, QString description)
        : m_message(std::move(message)), m_description(std::move(description)) {}

    void raise() const override { throw *this; }
    TextException *clone() const override { return new TextException(*this); }

    QString text() const override { return m_message; }
    QString description() const override { return m_description; }

private:
    QString m_message;
    QString m_description;
};
