#pragma once

#include "shared/appexception.h"

// A failure of the self-updater. The message and description follow from the
// code alone: -2 damaged archives, -3 no connection, -4 a file cannot be written.
class UpdaterException : public AppException
{
public:
    static constexpr int DamagedArchives = -2;
    static constexpr int NoConnection = -3;
    static constexpr int CannotWrite = -4;

    explicit UpdaterException(int code, int subCode = 0, const QString &detail = {})
        : m_code(code), m_subCode(subCode), m_detail(detail) {}
    ~UpdaterException() override = default;

    void raise() const override { throw *this; }
    UpdaterException *clone() const override { return new UpdaterException(*this); }

    QString text() const override;
    QString description() const override;
    int code() const { return m_code; }

private:
    int m_code;
    int m_subCode;
    QString m_detail;
};
