#pragma once

#include <QFuture>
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
    // The most recently created general shift, open or closed; a default one
    // when there is none. This object's uuid plays no part.
    QFuture<Shift> lastGeneral() const;
    // The user's most recently created personal shift inside this general
    // shift, open or closed; a default one when there is none.
    QFuture<Shift> personalByUserId(int userId) const;
    // The number of the most recently created order that has one (by creation
    // time, not the largest number): among this shift's orders when `inShift`,
    // counting deleted orders when `withDeleted`; "0" when there is none.
    QFuture<QString> maxOrderNumber(bool withDeleted, bool inShift) const;

private:
    QString m_uuid;
};
