/*
 * Prepares the order of a booking for an advance payment inside one transaction. The request names
 * the order directly or through its booking; loadOrder resolves it, the rights and money checks
 * follow or precede as run orders them, and then the receipts are replaced. A refusal leaves run
 * by exception before the commit, and listeners are told of changed tables only after it.
 */
#include "bookingadvanceflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/legalentity.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/tablebooking.h"
#include "flows/flowselection.h"
#include "flows/flowfailure.h"
#include "flows/flowguards.h"
#include "flows/flowrights.h"
#include "flows/transactionalrun.h"
#include "flows/writeandjournal.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

KV_REGISTER_FLOW("booking_advance_flow", BookingAdvanceFlow)

namespace {

[[noreturn]] void refuseAdvance(const char *description)
{
    refuseTranslated("BookingAdvanceFlow", "Не удалось внести оплату", description);
}

} // namespace

BookingAdvanceFlow::BookingAdvanceFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IChangeOrder(env, services, std::move(request), QStringLiteral("booking_advance_flow"))
{
    orderUuid = this->request.uuid("order_uuid");
    bookingUuid = this->request.uuid("booking_uuid");
    legalEntityUuid = this->request.uuid("legal_entity_uuid");
    isAdvance = this->request.flag("is_advance");
}

FlowKeys BookingAdvanceFlow::requestKeys()
{
    return {FlowKey::uuid("order_uuid", FlowKey::Need::Optional, FlowKey::Names::Order), FlowKey::uuid("booking_uuid"),
            FlowKey::uuid("legal_entity_uuid"), FlowKey::flag("is_advance")};
}

QFuture<QList<QJSValue>> BookingAdvanceFlow::run()
{
    return runInTransaction(
        env->syncModel,
        [this](FlowTransaction &transaction) {
            requireFlowRight(userAccessService, QStringLiteral("payment_order"));
            // The checks inside loadOrder guarantee an order that exists and is not deleted, so
            // the steps below use its uuid without testing it.
            const Order order = loadOrder();
            // Its receipts are the order's money: a paid, closed or removed order keeps them.
            requireMoneyMayChange(*businessAccessService, order.uuid,
                                  QCoreApplication::translate("BookingAdvanceFlow", "Не удалось внести оплату"));
            // Comes before createAdvanceReceipt, so that the removal cannot touch the new receipt.
            // It also runs when no advance is asked for.
            removeOrderReceipts(order.uuid);
            if (isAdvance)
                createAdvanceReceipt(order.uuid);
            FlowSelection::select(env, *this, order);
            transaction.commit();
            // Posted after the commit, so that whoever reads the tables again on this signal finds
            // the new state.
            postTablesChanged(env, {QStringLiteral("receipt"), QStringLiteral("receipt_item")});
        },
        [](const AppException &e) {
            KV_LOG(LogWarning, "BookingAdvanceFlow::run::<lambda_1>::operator ()",
                   "[FLOW][BOOKINGADVANCE] status=error msg=" << e.text() << " desc=" << e.description());
        });
}

// The order uuid of the request wins, and the booking is then not read at all; the booking is only
// the way to an order when that uuid is empty.
Order BookingAdvanceFlow::loadOrder() const
{
    Order order;
    if (!orderUuid.isEmpty()) {
        order = logicService->orderLogic(orderUuid).order().result();
    } else {
        const TableBooking booking = logicService->tableBookingLogic(bookingUuid).tableBooking().result();
        // deleted_at is text in a booking, where empty means live, but a number in an order, where
        // 0 means live. A booking that was not found passes this test, leaves the order empty and
        // is refused below as an order not found.
        if (!booking.uuid.isEmpty() && !booking.deleted_at.isEmpty())
            refuseAdvance("Бронирование удалено");
        if (!booking.uuid.isEmpty())
            order = logicService->orderLogic(booking.order_uuid).order().result();
    }
    if (order.uuid.isEmpty())
        refuseAdvance("Не найден заказ бронирования");
    if (order.deleted_at != 0)
        refuseAdvance("Заказ удалён");
    return order;
}

void BookingAdvanceFlow::createAdvanceReceipt(const QString &orderUuid)
{
    const qint64 now = VersionClock::now();
    Receipt receipt;
    receipt.setUuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
    receipt.setOrderUuid(orderUuid);
    receipt.setType(QStringLiteral("advance"));
    receipt.setCreatedBy(env->user.get().id);
    receipt.setLegalEntityUuid(legalEntityUuid);
    // The taxation is copied from the legal entity at this moment, so the receipt carries its own
    // value.
    receipt.setTaxation(env->legalEntityModel.legalEntityByUuid(legalEntityUuid).taxation);
    receipt.setCreatedAt(now);
    receipt.setDeletedAt(0);
    // Marks the fields that no setter touched as well, so the new receipt counts as changed in
    // full when it is written.
    receipt.markAllChanged();
    writeAndJournal(env->syncModel, receipt);
}
