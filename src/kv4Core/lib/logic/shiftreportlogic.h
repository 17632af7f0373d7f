#pragma once

#include <QString>

// Read questions about the report of one shift, by the shift's uuid.
class ShiftReportLogic
{
public:
    explicit ShiftReportLogic(const QString &uuid) : m_uuid(uuid) {}

    QString uuid() const { return m_uuid; }

private:
    QString m_uuid;
};
