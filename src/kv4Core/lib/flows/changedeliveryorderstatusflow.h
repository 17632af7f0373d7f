#pragma once

#include "appcore/iflow.h"

class Order;

// "change_delivery_order_status_flow": moves a delivery order one step along
// created → production → preparation → produced → to_client → given, or closes
// it when "cancel_order" is true; the named order, or the selected one.
// Written and journalled in one immediate transaction; no access check.
class ChangeDeliveryOrderStatusFlow : public IFlow
{
public:
    ChangeDeliveryOrderStatusFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    // Empty on success; [message, description] on failure ("Заказ не найден!"
    // when there is no such order, nothing written then).
    QFuture<QList<QJSValue>> run() override;

private:
    void advance(Order &order) const;

    QString order_uuid;
    bool cancel_order = false;
};
