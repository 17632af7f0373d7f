#pragma once

#include <QFuture>
#include <QList>
#include <QString>

class Order;
class Receipt;
class Shift;

// Read questions about one shift, by its uuid, and about shifts in general
// (the latest general shift, the next numbers). Every value is bound; a failing
// statement leaves its DBException in the returned future.
class ShiftLogic
{
public:
    explicit ShiftLogic(const QString &uuid) : m_uuid(uuid) {}

    QString uuid() const { return m_uuid; }

    // The most recently created general shift, open or closed; a default one
    // when there is none. The object's uuid plays no part.
    QFuture<Shift> lastGeneral() const;
    // The stored record, or a default one (empty uuid) when none is stored.
    QFuture<Shift> shift() const;
    // The user's most recently created personal shift inside this general
    // shift, open or closed; a default one when there is none.
    QFuture<Shift> personalByUserId(int userId) const;
    // The shifts inside this one whose closed_at is NULL, in the database's order.
    QFuture<QList<Shift>> personalShifts() const;
    // The number of the most recently created general shift plus 1 (not the
    // largest number plus 1); 1 when there is none.
    QFuture<int> nextGeneralShiftNumber() const;
    // The same for the user's personal shifts of every general shift.
    QFuture<int> nextPersonalShiftNumber(int userId) const;
    // The number of the most recently created order that has one (by creation
    // time, not the largest number): among this shift's orders when `inShift`,
    // counting deleted orders when `withDeleted`; "0" when there is none.
    QFuture<QString> maxOrderNumber(bool withDeleted, bool inShift) const;
    // The receipt's 1-based place among this shift's live receipts by creation
    // time; 1 when it is not among them.
    QFuture<int> numberReceipt(const QString &receiptUuid) const;
    // The numbers of this shift's live orders that are not paid, in the database's order.
    QFuture<QList<QString>> numberUnpaidOrders() const;
    // The numbers of the orders that have a live unpaid receipt in this shift,
    // one per order, ascending.
    QFuture<QList<QString>> numberOrdersWithUnpaidReceipt() const;
    // This shift's live orders and live receipts.
    QFuture<QList<Order>> orders() const;
    QFuture<QList<Receipt>> receipts() const;
    // The live order of this shift numbered one below the given order, or one
    // above when the given order carries the smallest live number of all shifts;
    // a default order when there is none or the given order is missing or deleted.
    QFuture<Order> previosOrder(const QString &orderUuid) const;

private:
    QString m_uuid;
};
