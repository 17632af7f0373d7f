#pragma once

#include "appcore/iflow.h"

// "remove_warehouse_api_flow": queues the deletion of one warehouse document
// for the back office; for a document the back office has never received
// (no back-office id, a uuid given) its queued calls are dropped instead.
class RemoveWarehouseApiFlow : public IFlow
{
public:
    RemoveWarehouseApiFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    // Empty once queued or dropped; [message, description] when the queue
    // could not be written or cleared.
    QFuture<QList<QJSValue>> run() override;

private:
    int id = 0;
    QString uuid;
    QString tableName;
};
