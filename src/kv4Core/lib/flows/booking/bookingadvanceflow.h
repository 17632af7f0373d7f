#pragma once

#include "flows/ichangeorder.h"

class Order;

// "booking_advance_flow": prepares a booking's order for an advance. The order
// (given, or the order of the given booking) has its open receipts without a
// shift withdrawn and, when "is_advance" is true, gets one new empty "advance"
// receipt under the given legal entity; the order becomes the selected one.
class BookingAdvanceFlow : public IChangeOrder
{
public:
    BookingAdvanceFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    Order loadOrder() const;
    void createAdvanceReceipt(const QString &orderUuid);

    QString orderUuid;
    QString bookingUuid;
    QString legalEntityUuid;
    bool isAdvance = false;
};
