#pragma once

#include <QFuture>
#include <QList>
#include <QString>

class TableBooking;
class TableBookingToTable;

// Read questions about one table booking, by its uuid.
class TableBookingLogic
{
public:
    explicit TableBookingLogic(const QString &uuid) : m_uuid(uuid) {}

    QString uuid() const { return m_uuid; }

    // The stored booking, deleted or not, or a default one (empty uuid).
    QFuture<TableBooking> tableBooking() const;
    // The live links of the booking to its tables.
    QFuture<QList<TableBookingToTable>> tableBookingsToTable() const;

private:
    QString m_uuid;
};
