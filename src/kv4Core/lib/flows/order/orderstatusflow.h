#pragma once

#include "appcore/iflow.h"
#include "entities/order.h"

#include <optional>

// "order_status": sets the status of one order (the packing screen's step to
// "packaged" and then "given"), stamps its update time, writes the row and its
// journal row in one immediate transaction, and after the commit announces the
// table "order". No access check.
//
// With "expectedStatus" (the status the caller's card showed) the step is a
// compare-and-set: it writes only while the stored status is still that one;
// otherwise nothing is written or journalled, the table is announced so that
// the board shows the stored status, and the run succeeds. Without it the
// given status is written whatever the stored one.
class OrderStatusFlow : public IFlow
{
public:
    OrderStatusFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    // Empty on success (a stale step included); [message, description] when
    // the order is unknown or a statement failed.
    QFuture<QList<QJSValue>> run() override;

private:
    // False when the caller expects another status than the stored one.
    bool stillAsShown(const Order &stored) const;

    QString uuid;
    QString statusName;
    std::optional<QString> expectedStatus;
    Order order;
};
