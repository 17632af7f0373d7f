#pragma once

#include <QFuture>
#include <QString>

class OrderStatus;

// Read questions about the order status vocabulary; bound to one status name.
class OrderStatusLogic
{
public:
    explicit OrderStatusLogic(const QString &name) : m_name(name) {}

    // The name of the active status with the smallest id; "created" when no
    // status is active. The held name plays no part.
    QFuture<QString> firstActive() const;
    // The status with the held name, active or not (the first row when names
    // repeat); a default one (id 0) when there is none.
    QFuture<OrderStatus> orderStatus() const;

private:
    QString m_name;
};
