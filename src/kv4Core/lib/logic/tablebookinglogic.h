#pragma once

#include <QFuture>
#include <QList>
#include <QString>

class TableBookingToTable;

// Read questions about one table booking, by its uuid.
class TableBookingLogic
{
public:
    explicit TableBookingLogic(const QString &uuid) : m_uuid(uuid) {}

    QString uuid() const { return m_uuid; }

    // The live links of the booking to its tables.
    QFuture<QList<TableBookingToTable>> tableBookingsToTable() const;

private:
    QString m_uuid;
};
