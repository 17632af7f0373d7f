/*
 * Moves an order to its next delivery status or closes it. run() finds the order, checks that it
 * may still change, lets advance() alter the status in memory, and then writes, commits and
 * announces the result in that order. The sequence itself is a table of pairs, so a new step is
 * added there and not in advance().
 */
#include "changedeliveryorderstatusflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowguards.h"
#include "flows/transactionalrun.h"
#include "flows/writeandjournal.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"
#include "shared/logmessage.h"

#include <QCoreApplication>
#include <QDateTime>

KV_REGISTER_FLOW("change_delivery_order_status_flow", ChangeDeliveryOrderStatusFlow)

namespace {

// Each status of the delivery sequence with the one that follows it.
const QList<std::pair<QString, QString>> &deliverySteps()
{
    static const QList<std::pair<QString, QString>> steps{
        {QStringLiteral("created"), QStringLiteral("production")},
        {QStringLiteral("production"), QStringLiteral("preparation")},
        {QStringLiteral("preparation"), QStringLiteral("produced")},
        {QStringLiteral("produced"), QStringLiteral("to_client")},
        {QStringLiteral("to_client"), QStringLiteral("given")}};
    return steps;
}

} // namespace

ChangeDeliveryOrderStatusFlow::ChangeDeliveryOrderStatusFlow(AppEnv *env, const AppServices &services,
                                                             FlowRequest request)
    : IFlow(env, services, std::move(request), QString())
{
    // The member is read here, as the parameter of the same name was moved into the base class.
    order_uuid = this->request.uuid("order_uuid");
    cancel_order = this->request.flag("cancel_order");
}

FlowKeys ChangeDeliveryOrderStatusFlow::requestKeys()
{
    return {FlowKey::uuid("order_uuid", FlowKey::Need::Optional, FlowKey::Names::Order),
            FlowKey::flag("cancel_order")};
}

QFuture<QList<QJSValue>> ChangeDeliveryOrderStatusFlow::run()
{
    return runInTransaction(
        env->syncModel,
        [this](FlowTransaction &transaction) {
            const qint64 now = VersionClock::now();
            const QString title = QCoreApplication::translate("ChangeDeliveryOrderStatusFlow", "Невозможно изменить заказ");
            Order order = existingOrder(*logicService, namedOrder(*env, *this, order_uuid, title),
                                        "ChangeDeliveryOrderStatusFlow");
            // Its status closes the order: paid, closed and removed orders keep theirs.
            requireMoneyMayChange(*businessAccessService, order.uuid, title);
            advance(order);
            writeAndJournal(env->syncModel, order);
            transaction.commit();
            postTablesChanged(env, {QStringLiteral("order")});
        },
        [](const AppException &e) {
            KV_LOG(LogWarning, "ChangeDeliveryOrderStatusFlow::run::<lambda_1>::operator ()",
                   "[FLOW][CHANGEDELIVERYORDERSTATUS] status=error msg=" << e.text() << " desc=" << e.description());
        });
}

void ChangeDeliveryOrderStatusFlow::advance(Order &order) const
{
    // Cancelling takes precedence over the sequence and closes the order from whichever status it
    // has reached.
    if (cancel_order) {
        order.setStatus(QStringLiteral("closed"));
        return;
    }
    for (const auto &[from, to] : deliverySteps()) {
        // The return after a match keeps the move to one step: "created" becomes "production", and
        // without it the next pair would match "production" and so on up to "given". An order at
        // "given", or with a status not in the table, keeps it.
        if (order.status == from) {
            order.setStatus(to);
            return;
        }
    }
}
