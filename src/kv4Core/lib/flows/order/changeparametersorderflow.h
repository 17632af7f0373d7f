#pragma once

#include "appcore/iflow.h"
#include "entities/order.h"

class FlowTransaction;

// "change_parameters_order_flow": changes the status, table, creator, comment
// and client of one order (the named one, or the selected one). Pinning a
// client with a simple client discount spreads that discount over the order's
// full receipts. Everything is written and journalled in one immediate
// transaction; the changed order becomes the selected order.
class ChangeParametersOrderFlow : public IFlow
{
public:
    ChangeParametersOrderFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    // Empty on success; [message, description] on failure ("Заказ не найден!"
    // when there is no such order, nothing written then).
    QFuture<QList<QJSValue>> run() override;

private:
    void change(FlowTransaction &transaction);
    void applySimpleParameters(Order &order) const;
    // The client's simple discount, spread over the order's full receipts and
    // written with them; the order as the calculation left it. False when the
    // client or the discount does not apply.
    bool applyClientDiscount(Order &order);
    // The percentage the client's discount gives; -1 when it gives none.
    int clientPercent(int discountId, qint64 totalSpent) const;

    QString order_uuid;
    QString order_status;
    QString client_uuid;
    QString comment;
    QString table_uuid;
    int user_id = 0;
    bool un_pin_client = false;
    bool clear_comment = false;
};
