#pragma once

#include "appcore/iflow.h"

#include <QJsonArray>

class BackSyncDBService;
class Order;
class TableBooking;

// "booking_table_flow": creates a table booking with its order and table
// links, or changes one. The back office is asked first, with no transaction
// open; only once it accepted are the links, the booking and the order written
// in one transaction. When that local write fails, a compensating call (the
// deletion of a new order, or the stored state of a changed one) is queued for
// the back-office replay.
class BookingTableFlow : public IFlow
{
public:
    BookingTableFlow(AppEnv *env, const AppServices &services, QJsonObject params);

    QFuture<QList<QJSValue>> run() override;

    // The order time in a request.
    static QString orderTimeText(qint64 seconds);

private:
    void body();
    QJsonObject orderRequestBody(const TableBooking &booking, const Order &order) const;
    QJsonArray tableLinksJson(const TableBooking &booking) const;
    void saveTableLinks(const QJsonObject &orderObject) const;

    QString bookingUuid;
    QJsonArray tableUuids;
    int numberGuests = 0;
    QString startAt;
    QString endAt;
    int minOrderAmount = 0;
    QString clientUuid;
    QString phoneNumber;
    QString guestName;
    QString comment;
    bool isAdvance = false;
    bool isPrepayment = false;
    BackSyncDBService *backSyncService = nullptr;
};
