#pragma once

#include <QFuture>
#include <QList>
#include <QString>

class Shift;

// Read questions about one shift, by its uuid.
class ShiftLogic
{
public:
    explicit ShiftLogic(const QString &uuid) : m_uuid(uuid) {}

    QString uuid() const { return m_uuid; }

    // The stored record, or a default one (empty uuid) when none is stored.
    QFuture<Shift> shift() const;
    // The number of the most recently created order that has one (by creation
    // time, not the largest number): among this shift's orders when `inShift`,
    // counting deleted orders when `withDeleted`; "0" when there is none.
    QFuture<QString> maxOrderNumber(bool withDeleted, bool inShift) const;
    // The numbers of this shift's live orders that are not paid, in the database's order.
    QFuture<QList<QString>> numberUnpaidOrders() const;
    // The numbers of the orders with a live unpaid receipt in this shift, one
    // per order, ascending; the order row itself may be deleted or paid.
    QFuture<QList<QString>> numberOrdersWithUnpaidReceipt() const;

private:
    QString m_uuid;
};
