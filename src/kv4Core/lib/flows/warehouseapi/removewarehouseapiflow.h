#pragma once

#include "appcore/iflow.h"

// "remove_warehouse_api_flow": queues the deletion of one warehouse document
// for the back office. A document without a back-office id (a uuid given)
// takes its turn with the back office first, so that a call about it on its
// way ends; then its calls still queued are dropped, and when one of its calls
// has reached the back office, the deletion, addressed by the uuid, is queued
// in the same transaction.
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
    // The body of the queued deletion.
    QJsonObject deletion() const;
    // The removal of a document without a back-office id.
    void dropOrDelete();

    int id = 0;
    QString uuid;
    QString tableName;
};
