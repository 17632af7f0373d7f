#pragma once

#include "entities/order.h"

#include <QFuture>
#include <QString>

// Read questions about one order, by its uuid.
class OrderLogic
{
public:
    explicit OrderLogic(const QString &uuid) : m_uuid(uuid) {}

    // The stored record, or a default one (empty uuid) when none is stored.
    QFuture<Order> order() const;

private:
    QString m_uuid;
};
