#pragma once

#include "entities/shift.h"

#include <QFuture>
#include <QString>

// Read questions about one shift, by its uuid.
class ShiftLogic
{
public:
    explicit ShiftLogic(const QString &uuid) : m_uuid(uuid) {}

    QString uuid() const { return m_uuid; }

    // The stored record, or a default one (empty uuid) when none is stored.
    QFuture<Shift> shift() const;

private:
    QString m_uuid;
};
