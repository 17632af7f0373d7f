#pragma once

#include "privateenvvariable.h"

#include <QString>

// A text fixed at construction; it never emits `changed()`.
class ConstEnvVariable : public PrivateEnvVariable
{
public:
    explicit ConstEnvVariable(QString value) : m_value(std::move(value)) {}

    QString get() const { return m_value; }

private:
    const QString m_value;
};
