#pragma once

#include "appexception.h"

// A broken business rule, identified by its code.
class KVException : public AppException
{
public:
    explicit KVException(int code) : m_code(code) {}

    void raise() const override { throw *this; }
    KVException *clone() const override { return new KVException(*this); }

    QString text() const override;
    QString description() const override { return {}; }

    int code() const { return m_code; }

private:
    int m_code;
};
