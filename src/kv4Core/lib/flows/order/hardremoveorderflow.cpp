#include "hardremoveorderflow.h"

#include "flows/booking/orderbookingremoval.h"
#include "flows/flowselection.h"
#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowguards.h"
#include "flows/flowturn.h"
#include "flows/transactionalrun.h"
#include "logic/logicservice.h"
#include "repos/entityrepo.h"
#include "repos/ordertables.h"
#include "repos/removalmarks.h"
#include "repos/syncrepo.h"
#include "repos/versionclock.h"
#include "services/useraccess/businessaccessservice.h"
#include "shared/logmessage.h"

#include <QCoreApplication>

KV_REGISTER_FLOW("hard_remove_order", HardRemoveOrderFlow)

HardRemoveOrderFlow::HardRemoveOrderFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("hard_remove_order_flow"))
{
    order_uuid = this->request.uuid("order_uuid");
}

FlowKeys HardRemoveOrderFlow::requestKeys()
{
    return {FlowKey::uuid("order_uuid", FlowKey::Need::Required, FlowKey::Names::Order)};
}

QFuture<QList<QJSValue>> HardRemoveOrderFlow::run()
{
    return runInTransaction(
        env->syncModel,
        [this] {
            // A call about the order on its way ends first; none starts until the removal is written.
            turn = FlowTurn::take(order_uuid, "HardRemoveOrderFlow", "Невозможно удалить заказ!",
                                  "Заказ сейчас отправляется в бэк-офис");
        },
        [this](FlowTransaction &transaction) {
            throwIfRefused(businessAccessService->check(BusinessAccessService::RemoveOrder, order_uuid),
                           QCoreApplication::translate("HardRemoveOrderFlow", "Невозможно удалить заказ!"));
            const Order order = existingOrder(*logicService, order_uuid, "HardRemoveOrderFlow");
            FlowSelection::unselect(env, order.uuidValue());
            // Everything about the order still to be delivered goes, held rows
            // and queued calls included: sent later, the back office would echo
            // the order back. The journal rows first: they are found through
            // the rows about to go.
            SyncRepo::forgetOrderSyncs(turn).waitForFinished();
            SyncRepo::forgetHttpCalls(turn).waitForFinished();
            // What was already on its way is answered later: the answer's
            // copy of the order, no newer than this removal, stays out.
            RemovalMarks::markOrder(turn, VersionClock::now()).waitForFinished();
            // Its tables are free again, here, on the peers and at the back office.
            const bool bookingCancelled = OrderBookingRemoval::cancel(env, *logicService, order.uuid);
            EntityRepo::deleteOrderWithContent(order.uuid).waitForFinished();
            // The journal counts again as the transaction commits.
            transaction.commit();
            turn.release();
            QSet<QString> tables;
            if (bookingCancelled)
                tables = {QStringLiteral("table_booking"), QStringLiteral("table_booking_to_table")};
            for (const OrderTables::Table &table : OrderTables::tables()) {
                if (!table.keptByRemoval)
                    tables.insert(table.name);
            }
            postTablesChanged(env, tables);
        },
        [](const AppException &e) {
            KV_LOG(LogWarning, "HardRemoveOrderFlow::run::<lambda_1>::operator ()",
                   "[FLOW][HARDREMOVEORDER] status=error msg=" << e.text() << " desc=" << e.description());
        });
}
