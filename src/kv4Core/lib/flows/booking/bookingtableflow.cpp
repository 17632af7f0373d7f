#include "bookingtableflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/order.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "flows/flowselection.h"
#include "flows/booking/bookingbackoffice.h"
#include "flows/caughtrun.h"
#include "flows/flowparams.h"
#include "flows/flowfailure.h"
#include "flows/flowrights.h"
#include "flows/flowtransaction.h"
#include "flows/writeandjournal.h"
#include "logic/logicservice.h"
#include "repos/entityrepo.h"
#include "repos/versionclock.h"
#include "services/syncdb/backsyncdbservice.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <algorithm>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QUuid>

KV_REGISTER_FLOW("booking_table_flow", BookingTableFlow)

namespace {

[[noreturn]] void refuseSave(const char *description)
{
    refuseTranslated("BookingTableFlow", "Не удалось сохранить бронирование", description);
}

} // namespace

BookingTableFlow::BookingTableFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QString()), backSyncService(services.backSyncDBService)
{
    const FlowRequest form = this->request.part("booking");
    bookingUuid = form.uuid("uuid");
    tableUuids = form.nested("table_uuids").toArray();
    startAt = form.text("start_at");
    endAt = form.text("end_at");
    clientUuid = form.uuid("client_uuid");
    phoneNumber = form.text("phone_number");
    guestName = form.text("name");
    comment = form.text("comment");
    isAdvance = form.flag("is_advance");
    isPrepayment = form.flag("is_prepayment");
}

namespace {

// The booking's tables: an array of objects, each naming its "table_uuid".
void tablesKey(const QJsonValue &value, const char *key)
{
    const QJsonArray tables = value.toArray();
    const bool named = value.isArray() && std::all_of(tables.begin(), tables.end(), [](const QJsonValue &table) {
        return table.isObject() && table.toObject().value(QLatin1String("table_uuid")).isString();
    });
    if (!named)
        throw TextException(QCoreApplication::translate("FlowParams", "Неверные данные"), QString::fromLatin1(key));
}

} // namespace

FlowKeys BookingTableFlow::requestKeys()
{
    return {FlowKey::object(
        "booking", {FlowKey::uuid("uuid"), FlowKey::nested("table_uuids", tablesKey), FlowKey::text("start_at"),
                    FlowKey::text("end_at"), FlowKey::uuid("client_uuid"), FlowKey::text("phone_number"),
                    FlowKey::text("name"), FlowKey::text("comment"), FlowKey::flag("is_advance"),
                    FlowKey::flag("is_prepayment"), FlowKey::money("min_order_amount", FlowKey::Need::Optional),
                    // A whole number of guests, sent as a number or as decimal digits.
                    FlowKey::count("number_guests", FlowKey::Need::Optional, FlowParams::TextForm::Admitted)})};
}

QString BookingTableFlow::orderTimeText(qint64 seconds)
{
    return BookingBackOffice::orderTimeText(seconds);
}

QFuture<QList<QJSValue>> BookingTableFlow::run()
{
    return runCaught([this] { body(); },
                     [](const AppException &e) {
                         KV_LOG(LogWarning, "BookingTableFlow::run::<lambda_1>::operator ()",
                                "[FLOW][BOOKINGTABLE] status=error msg=" << e.text() << " desc=" << e.description());
                     });
}

void BookingTableFlow::body()
{
    // Read before anything is sent or written: a refused amount leaves both
    // sides as they were. A booking without a minimum order names none.
    const FlowRequest form = request.part("booking");
    minOrderAmount = form.money("min_order_amount");
    numberGuests = form.count("number_guests");
    requireFlowRight(userAccessService, QStringLiteral("edit_order"));
    const bool isNew = bookingUuid.isEmpty();
    // No other call about the order (another flow's, or the replay of a queued
    // one) comes between what is read here, the call and the local write.
    const QString orderUuid = isNew ? BookingBackOffice::newUuid() : storedBooking().order_uuid;
    const RecordTurn turn = BookingBackOffice::takeTurn(orderUuid, "BookingTableFlow", "Не удалось сохранить бронирование");
    Stored stored;
    if (!isNew)
        readChangeable(stored);
    const QJsonArray storedLinks = BookingBackOffice::linksJson(
        logicService->tableBookingLogic(bookingUuid).tableBookingsToTable().result());

    // The change begins now, in the order's turn: the version the back office
    // is sent is the one written here and journalled for the peers, however
    // long its answer takes (the write's own transaction keeps this second).
    const VersionClock::ChangeScope changeBegins;
    Change change;
    change.stamp = BookingBackOffice::bookingTime();
    change.status = logicService->orderStatusLogic(QString()).firstActive().result();
    // Later than the stored version, as the write below stamps it when nothing
    // changes meanwhile.
    change.updatedAt = std::max(VersionClock::now(), stored.order.updatedAtValue() + 1);
    TableBooking booking = stored.booking;
    Order order = stored.order;
    if (isNew) {
        const int userId = env->user.get().id;
        booking.setUuid(BookingBackOffice::newUuid());
        booking.setCreatedBy(userId);
        booking.setCreatedAt(change.stamp);
        order.setUuid(orderUuid);
        order.setCreatedAt(VersionClock::now());
        order.setCreatedBy(userId);
        booking.setOrderUuid(order.uuid);
    }
    apply(change, booking, order);

    const QJsonObject orderObject = orderRequestBody(booking, order);
    BookingBackOffice::send(backSyncService, orderObject);
    try {
        FlowTransaction transaction(env->syncModel);
        // Accepted: what was queued to undo an earlier call is moot.
        BookingBackOffice::dropCompensations(turn);
        if (!isNew) {
            // Read again in the new turn: a booking cancelled meanwhile is not
            // brought back, and what was committed to its order meanwhile (a
            // status, a peer's pass) stays; the back office is then given the
            // order as stored.
            const Order before = stored.order;
            readChangeable(stored);
            const Order sent = order;
            booking = stored.booking;
            order = stored.order;
            apply(change, booking, order);
            order = BookingBackOffice::orderAfterWait(before, stored.order, sent);
        }
        saveTableLinks(orderObject);
        EntityRepo::insert(booking).waitForFinished();
        // The peers learn of the order from the journal; the back office holds
        // the version sent, or (changed meanwhile) is sent the one written.
        writeAndJournal(env->syncModel, order);
        if (isAdvance || isPrepayment)
            FlowSelection::select(env, *this, order);
        transaction.commit();
    } catch (const AppException &) {
        // The back office holds the call; it is brought back to what is stored here.
        const bool live = !isNew && stored.isLive();
        BookingBackOffice::replaceCompensation(
            env, turn,
            live ? BookingBackOffice::orderObject(stored.booking, stored.order, storedLinks, QStringLiteral("patch"))
                 : QJsonObject{{QStringLiteral("uuid"), orderUuid},
                               {QStringLiteral("type_operation"), QStringLiteral("delete")}});
        throw;
    }
    static_cast<void>(env->syncModel.update());
    postTablesChanged(env, {QStringLiteral("order"), QStringLiteral("table_booking"),
                            QStringLiteral("table_booking_to_table")});
}

TableBooking BookingTableFlow::storedBooking() const
{
    return logicService->tableBookingLogic(bookingUuid).tableBooking().result();
}

void BookingTableFlow::readChangeable(Stored &stored) const
{
    stored.booking = storedBooking();
    stored.order = logicService->orderLogic(stored.booking.order_uuid).order().result();
    // A change names a live booking whose order exists: never a PATCH of "/orders/".
    if (stored.booking.uuid.isEmpty())
        refuseSave("Не найдено бронирование");
    if (!stored.booking.deleted_at.isEmpty())
        refuseSave("Бронирование удалено");
    if (stored.order.uuid.isEmpty())
        refuseSave("Не найден заказ");
    if (stored.order.deleted_at != 0)
        refuseSave("Заказ удалён");
}

void BookingTableFlow::apply(const Change &change, TableBooking &booking, Order &order) const
{
    booking.setUpdatedAt(change.stamp);
    booking.setNumberGuests(numberGuests);
    booking.setStartAt(startAt);
    booking.setEndAt(endAt);
    booking.setMinOrderAmount(minOrderAmount);
    booking.setPhoneNumber(phoneNumber);
    booking.setName(guestName);
    booking.setComment(comment);
    order.setStatus(change.status);
    order.setNumberGuests(numberGuests);
    order.setComment(comment);
    order.setClientUuid(clientUuid);
    order.setSource(QStringLiteral("local"));
    order.setSourceType(QStringLiteral("self"));
    order.setUpdatedAt(change.updatedAt);
}

QJsonObject BookingTableFlow::orderRequestBody(const TableBooking &booking, const Order &order) const
{
    return BookingBackOffice::orderObject(booking, order, tableLinksJson(booking),
                                          bookingUuid.isEmpty() ? QStringLiteral("post") : QStringLiteral("patch"));
}

QJsonArray BookingTableFlow::tableLinksJson(const TableBooking &booking) const
{
    const QString stamp = BookingBackOffice::bookingTime();
    QHash<QString, TableBookingToTable> live;
    for (const TableBookingToTable &link :
         logicService->tableBookingLogic(bookingUuid).tableBookingsToTable().result())
        live.insert(link.table_uuid, link);
    QJsonArray links;
    for (const QJsonValue &element : tableUuids) {
        QJsonObject link = element.toObject();
        const QString tableUuid = link.value(QLatin1String("table_uuid")).toString();
        if (const auto it = live.constFind(tableUuid); it != live.constEnd()) {
            links.append(it->toJson());
            continue;
        }
        link.insert(QStringLiteral("uuid"), BookingBackOffice::newUuid());
        link.insert(QStringLiteral("created_by"), env->user.get().id);
        link.insert(QStringLiteral("table_booking_uuid"), booking.uuid);
        link.insert(QStringLiteral("table_uuid"), tableUuid);
        link.insert(QStringLiteral("created_at"), stamp);
        link.insert(QStringLiteral("updated_at"), stamp);
        links.append(link);
    }
    return links;
}

void BookingTableFlow::saveTableLinks(const QJsonObject &orderObject) const
{
    const QJsonArray links = orderObject.value(QLatin1String("tableBooking"))
                                 .toObject()
                                 .value(QLatin1String("tableBookingToTables"))
                                 .toArray();
    const QList<TableBookingToTable> live =
        logicService->tableBookingLogic(bookingUuid).tableBookingsToTable().result();
    QSet<QString> liveTables;
    for (const TableBookingToTable &link : live)
        liveTables.insert(link.table_uuid);
    QSet<QString> kept;
    for (const QJsonValue &element : links) {
        const QString tableUuid = element.toObject().value(QLatin1String("table_uuid")).toString();
        if (liveTables.contains(tableUuid)) {
            kept.insert(tableUuid);
            continue;
        }
        TableBookingToTable link;
        link.fromJson(element.toObject());
        link.markAllChanged();
        EntityRepo::insert(link).waitForFinished();
    }
    const QString stamp = BookingBackOffice::bookingTime();
    for (TableBookingToTable link : live) {
        if (kept.contains(link.table_uuid))
            continue;
        link.setDeletedAt(stamp);
        link.setUpdatedAt(stamp);
        EntityRepo::insert(link).waitForFinished();
    }
}
