#pragma once

#include "flows/ichangeorder.h"

class BackSyncDBService;
class Order;
class TableBooking;

// "delete_booking_table_flow": cancels a live booking. The back office is asked
// to delete the booking's order first, with no transaction open; then the
// booking, its live links, the order's open receipts without a shift (with
// their items) and, when it was never opened in a shift, the order itself are
// soft-deleted in one transaction. When that local write fails, the stored
// state is queued to be created again at the back office.
class DeleteBookingTableFlow : public IChangeOrder
{
public:
    DeleteBookingTableFlow(AppEnv *env, const AppServices &services, QJsonObject params);

    QFuture<QList<QJSValue>> run() override;

    static QJsonObject orderDeleteBody(const TableBooking &booking, const Order &order);

private:
    void body();
    void writeDeletion(TableBooking booking, Order order, const QString &stamp);

    QString bookingUuid;
    BackSyncDBService *backSyncService = nullptr;
};
