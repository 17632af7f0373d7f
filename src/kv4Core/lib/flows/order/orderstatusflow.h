#pragma once

#include "appcore/iflow.h"
#include "entities/order.h"

// "order_status": sets the status of one order (the packing screen's step to
// "packaged" and then "given"), stamps its update time, writes the row,
// announces the table "order" and journals the status change. No transaction
// and no access check: the single row is written as loaded, with the two
// fields changed.
class OrderStatusFlow : public IFlow
{
public:
    OrderStatusFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // Empty on success; [message, description] when the order is unknown or a
    // statement failed.
    QFuture<QList<QJSValue>> run() override;

private:
    QString uuid;
    QString statusName;
    Order order;
};
