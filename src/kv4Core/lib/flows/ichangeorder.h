#pragma once

#include "appcore/iflow.h"

// The base of the flows that create an order or change what it holds. Its two
// operations are called from a flow body on its pool thread, inside the
// transaction the flow has opened; they wait for every query and write and let
// failures out as exceptions.
class IChangeOrder : public IFlow
{
public:
    IChangeOrder(AppEnv *env, const AppServices &services, FlowRequest request, QString logName);
    ~IChangeOrder() override;

protected:
    // Soft-deletes the order's live, unpaid receipts that belong to no shift,
    // with their live items; writes and journals the items, then the receipts.
    void removeOrderReceipts(const QString &orderUuid);
    // The number for a new order, after the last order's number under the point
    // configuration's numbering mode; never empty.
    QString nextOrderNumber();
};
