#pragma once

#include "appcore/iflow.h"

// "remove_order": soft-deletes an order and its live table booking with the
// booking's table links, written and journalled in one immediate transaction
// after the business rule of removing an order has passed; the selection is
// cleared. Receipts and items are left as they are (the rule refuses an order
// that still holds items or payments).
class RemoveOrderFlow : public IFlow
{
public:
    RemoveOrderFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    // Empty on success; [message, description] on failure, among them
    // ["Невозможно удалить заказ!", reason] on a refusal.
    QFuture<QList<QJSValue>> run() override;

private:
    QString uuid;
};
