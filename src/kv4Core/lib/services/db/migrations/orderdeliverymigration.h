#pragma once

#include "imigration.h"

// Delivery data of orders; the source of an order.
class OrderDeliveryMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("OrderDeliveryMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
