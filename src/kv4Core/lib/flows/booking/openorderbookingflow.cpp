/*
 * Turns a table booking into a working order of the current shift. run() wraps body() in one
 * transaction: body() checks the booking, its order and the shift, writes the order, withdraws its
 * old receipts and then has copyPrePaymentReceipts() rebuild the prepaid items under new receipts.
 * The sequence matters, because the new receipts take their shift from the order object that
 * body() has just filled in. Copied rows get fresh uuids, and links between rows copied together
 * are moved over to them.
 */
#include "openorderbookingflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/order.h"
#include "entities/shift.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "flows/booking/bookingbackoffice.h"
#include "flows/flowfailure.h"
#include "flows/flowrights.h"
#include "flows/transactionalrun.h"
#include "flows/writeandjournal.h"
#include "logic/currentrows.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

KV_REGISTER_FLOW("open_order_booking_flow", OpenOrderBookingFlow)

namespace {

// Does not return, which lets the checks in body() go without a return after a refusal.
[[noreturn]] void refuseOpen(const char *description)
{
    refuseTranslated("OpenOrderBookingFlow", "Не удалось подтвердить бронирование", description);
}

} // namespace

OpenOrderBookingFlow::OpenOrderBookingFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IChangeOrder(env, services, std::move(request), QStringLiteral("open_order_booking_flow"))
{
    // Read from the member, since the parameter of the same name has already been moved into the
    // base class.
    bookingUuid = this->request.uuid("uuid");
}

FlowKeys OpenOrderBookingFlow::requestKeys()
{
    return {FlowKey::uuid("uuid", FlowKey::Need::Required)};
}

QFuture<QList<QJSValue>> OpenOrderBookingFlow::run()
{
    return runInTransaction(
        env->syncModel,
        [this](FlowTransaction &transaction) {
            body();
            transaction.commit();
            // Announced after the commit, so that a listener reading the tables finds the new
            // rows.
            postTablesChanged(env, {QStringLiteral("order"), QStringLiteral("receipt"), QStringLiteral("receipt_item")});
        },
        [](const AppException &e) {
            KV_LOG(LogWarning, "OpenOrderBookingFlow::run::<lambda_1>::operator ()",
                   "[FLOW][OPENORDERBOOKING] status=error msg=" << e.text() << " desc=" << e.description());
        });
}

void OpenOrderBookingFlow::body()
{
    requireFlowRight(userAccessService, QStringLiteral("edit_order"));
    const TableBooking booking = logicService->tableBookingLogic(bookingUuid).tableBooking().result();
    Order order = logicService->orderLogic(booking.order_uuid).order().result();
    // A lookup that finds nothing shows as an empty uuid, so both objects are tested before their
    // other fields are relied on.
    if (order.uuid.isEmpty() || booking.uuid.isEmpty())
        refuseOpen("Не найден заказ");
    // The two deletion marks differ in kind: the booking holds a text, empty while it is live, and
    // the order a number, 0 while it is live.
    if (!booking.deleted_at.isEmpty() || order.deleted_at != 0)
        refuseOpen("Бронирование удалено");
    // A second opening would number the order again and copy its items twice.
    if (!order.shift_uuid.isEmpty())
        refuseOpen("Бронирование уже подтверждено");
    const Shift general = CurrentRows::generalShift();
    if (!general.isOpen())
        refuseOpen("Смена не открыта");
    const QString shiftUuid = general.uuidValue();

    // This also marks the booking as confirmed: a later request finds the shift set and is refused
    // above.
    order.setShiftUuid(shiftUuid);
    order.setNumber(nextOrderNumber());
    order.setCreatedBy(env->user.get().id);
    const QList<TableBookingToTable> links =
        logicService->tableBookingLogic(bookingUuid).tableBookingsToTable().result();
    // Of several booked tables the order takes the first in the list; without links it keeps the
    // table it had.
    if (!links.isEmpty())
        order.setTableUuid(links.first().table_uuid);
    writeAndJournal(env->syncModel, order);
    // Runs before the copies are made, so the new receipts are not there yet when the old ones are
    // withdrawn.
    removeOrderReceipts(order.uuid);
    copyPrePaymentReceipts(order);
}

void OpenOrderBookingFlow::copyPrePaymentReceipts(const Order &order)
{
    const QString prePayment = QStringLiteral("pre_payment");
    const QList<Receipt> receipts = logicService->orderLogic(order.uuid).receipts(prePayment).result();
    const QList<ReceiptItem> items = logicService->orderLogic(order.uuid).notReturnItems({prePayment}).result();
    // An empty and a null legal entity are the same key.
    QHash<QString, QString> fullReceipts;
    for (const Receipt &receipt : receipts) {
        QList<ReceiptItem> group;
        for (const ReceiptItem &item : items) {
            if (item.receipt_uuid == receipt.uuid)
                group << item;
        }
        // A receipt whose items have all been returned leads to no full receipt.
        if (group.isEmpty())
            continue;
        const QString key = receipt.legal_entity_uuid.isNull() ? QStringLiteral("") : receipt.legal_entity_uuid;
        // Receipts A and B of entity X and C without an entity give two full receipts: A creates
        // the one for X, B's items join it, and C gets its own under the empty key. The taxation
        // is that of the first receipt with items for the key.
        if (!fullReceipts.contains(key))
            fullReceipts.insert(key, createFullReceipt(order, receipt).uuid);
        copyReceiptItems(group, fullReceipts.value(key));
    }
}

Receipt OpenOrderBookingFlow::createFullReceipt(const Order &order, const Receipt &source)
{
    const qint64 now = VersionClock::now();
    Receipt receipt;
    receipt.setUuid(BookingBackOffice::newUuid());
    receipt.setShiftUuid(order.shift_uuid);
    receipt.setOrderUuid(order.uuid);
    receipt.setType(QStringLiteral("full"));
    receipt.setCreatedBy(env->user.get().id);
    receipt.setLegalEntityUuid(source.legal_entity_uuid);
    receipt.setTaxation(source.taxation);
    receipt.setCreatedAt(now);
    receipt.markAllChanged();
    writeAndJournal(env->syncModel, receipt);
    return receipt;
}

void OpenOrderBookingFlow::copyReceiptItems(const QList<ReceiptItem> &items, const QString &receiptUuid)
{
    const qint64 now = VersionClock::now();
    QHash<QString, QString> newUuids;
    // All new uuids are drawn before any item is copied, because a discount parent may come later
    // in the list. If b has parent a, the map gives a1 and b1, and b1 points to a1 whichever comes
    // first. A parent outside this group keeps its own uuid.
    for (const ReceiptItem &item : items)
        newUuids.insert(item.uuid, BookingBackOffice::newUuid());
    for (const ReceiptItem &item : items) {
        ReceiptItem copy = item;
        copy.setId(0);
        copy.setUuid(newUuids.value(item.uuid));
        copy.setReceiptUuid(receiptUuid);
        copy.setCreatedAt(now);
        copy.setCreatedBy(env->user.get().id);
        const QString parent = item.discount_parent_receipt_item_uuid;
        if (!parent.isEmpty())
            copy.setDiscountParentReceiptItemUuid(newUuids.value(parent, parent));
        copy.markAllChanged();
        writeAndJournal(env->syncModel, copy);
        // The changes are looked up by the source item's uuid and attached to the copy's, after
        // the copy itself is written.
        copyRecipeChanges(item.uuid, copy.uuid);
    }
}

void OpenOrderBookingFlow::copyRecipeChanges(const QString &sourceItemUuid, const QString &copyUuid)
{
    const QList<ReceiptItemRecipeChange> changes =
        logicService->receiptItemLogic(sourceItemUuid).receiptItemRecipeChanges().result();
    const qint64 now = VersionClock::now();
    // Taken by value, so each pass edits its own copy and the source change stays as it was read.
    for (ReceiptItemRecipeChange copy : changes) {
        copy.setId(0);
        copy.setUuid(BookingBackOffice::newUuid());
        copy.setReceiptItemUuid(copyUuid);
        copy.setCreatedAt(now);
        copy.markAllChanged();
        writeAndJournal(env->syncModel, copy);
    }
}
