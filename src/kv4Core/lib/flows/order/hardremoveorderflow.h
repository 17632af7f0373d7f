#pragma once

#include "appcore/iflow.h"
#include "shared/recordturn.h"

// "hard_remove_order": deletes an order outright with every record of it
// (OrderTables: receipts, items, recipe changes, kitchen times, payments,
// delivery, ...), and every journal row and queued call about them still to
// be delivered (held ones included), in one immediate transaction
// after the business rule of removing an order has passed. It takes the
// order's turn with the back office first, so a call about the order on its
// way ends before. The removal itself is not journalled; it leaves a mark
// on each versioned record it deletes, so that neither a reply of the back
// office to an exchange that carried the order before the removal nor a
// peer's copy made before it brings it back (RemovalMarks). Its table
// booking is cancelled as a soft removal cancels it (OrderBookingRemoval).
// The selection is cleared. The removal's time is the second its write began,
// after the wait for the order's turn.
class HardRemoveOrderFlow : public IFlow
{
public:
    HardRemoveOrderFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    // Empty on success; [message, description] on failure, among them
    // ["Невозможно удалить заказ!", reason] on a refusal.
    QFuture<QList<QJSValue>> run() override;

private:
    QString order_uuid;
    // The order's turn with the back office, held from before the transaction until its end.
    RecordTurn turn;
};
