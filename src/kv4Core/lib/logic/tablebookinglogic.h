#pragma once

#include <QString>

// Read questions about one table booking, by its uuid.
class TableBookingLogic
{
public:
    explicit TableBookingLogic(const QString &uuid) : m_uuid(uuid) {}

    QString uuid() const { return m_uuid; }

private:
    QString m_uuid;
};
