#pragma once

#include "entities/order.h"
#include "flows/ichangeorder.h"

// "create_order": opens a new order on a table in the current general shift,
// with the next order number and the first active order status, writes and
// journals it in one immediate transaction and selects it.
class CreateOrderFlow : public IChangeOrder
{
public:
    CreateOrderFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    // Empty on success; [message, description] on failure, among them
    // ["Невозможно создать!", reason] when no general shift is open.
    QFuture<QList<QJSValue>> run() override;

private:
    Order newOrder(const QString &shiftUuid, const QString &number, const QString &status) const;

    QString tableUuid;
    QString sourceType;
    QString source;
};
