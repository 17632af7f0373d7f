#pragma once

#include "appcore/iflow.h"

// "save_warehouse_api_flow": queues the creation ("post") or the change
// ("patch", when the document carries a back-office id) of one warehouse
// document (write-off, incoming invoice, inventory) for the back office.
// Documents dated before the closing date of financial transactions are
// refused. No local warehouse table is touched.
class SaveWarehouseApiFlow : public IFlow
{
public:
    SaveWarehouseApiFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    // Empty once the call is queued; [message, description] otherwise.
    QFuture<QList<QJSValue>> run() override;

private:
    // Throws TextException(message) when the document's date under `key`
    // lies before the closing date; an unreadable date counts as before it
    // while a closing date is set.
    void checkDate(const char *key, const QString &format, const QString &message) const;
    // The document as the queue carries it: "type_operation" and "id" set.
    QJsonObject queuedBody() const;

    QJsonObject document;
    QString tableName;
};
