#pragma once

#include "appcore/iflow.h"

#include "flows/booking/bookingbackoffice.h"

#include <QJsonArray>

class BackSyncDBService;

// "booking_table_flow": creates a table booking with its order and table
// links, or changes one. The back office is asked first, with no transaction
// open; only once it accepted are the links, the booking and the order written
// in one transaction, after the booking to change has been read and checked
// again under the write lock. When that local write fails, or the booking was
// cancelled meanwhile, a compensating call (the deletion of the order, or the
// stored state of a changed booking) is queued for the back-office replay; a
// call that the back office accepts drops the one queued before it. The
// change's second is read once it has the order's turn, before the call: the
// order is written with the version the back office was sent and journalled
// for the peers.
class BookingTableFlow : public IFlow
{
public:
    BookingTableFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

    // The order time in a request.
    static QString orderTimeText(qint64 seconds);

private:
    using Stored = BookingBackOffice::StoredBooking;
    // What a run sets, read once: the same values go to the back office and,
    // applied to the rows read again, to the local database.
    struct Change
    {
        QString stamp;
        QString status;
        qint64 updatedAt = 0;
    };

    void body();
    TableBooking storedBooking() const;
    // Reads the booking to change and its order into `stored` and refuses a
    // booking or an order that is missing or deleted.
    void readChangeable(Stored &stored) const;
    void apply(const Change &change, TableBooking &booking, Order &order) const;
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
