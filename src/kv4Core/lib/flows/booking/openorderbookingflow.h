#pragma once

#include "flows/ichangeorder.h"

#include <QHash>

class Order;
class Receipt;
class ReceiptItem;

// "open_order_booking_flow": confirms a booking when its guests arrive. The
// booking's order joins the current general shift with a new number, the
// current user and the first booked table; its open receipts without a shift
// are withdrawn; the items of its paid pre-order receipts (with their recipe
// changes) are copied into new "full" receipts, one per legal entity. All in
// one immediate transaction; a booking is opened only once.
class OpenOrderBookingFlow : public IChangeOrder
{
public:
    OpenOrderBookingFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    void body();
    void copyPrePaymentReceipts(const Order &order);
    Receipt createFullReceipt(const Order &order, const Receipt &source);
    void copyReceiptItems(const QList<ReceiptItem> &items, const QString &receiptUuid);
    void copyRecipeChanges(const QString &sourceItemUuid, const QString &copyUuid);

    QString bookingUuid;
};
