#include "createorderflow.h"

#include "flows/flowselection.h"
#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowguards.h"
#include "flows/transactionalrun.h"
#include "flows/writeandjournal.h"
#include "logic/currentrows.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"
#include "services/useraccess/businessaccessservice.h"
#include "shared/logmessage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

KV_REGISTER_FLOW("create_order", CreateOrderFlow)

CreateOrderFlow::CreateOrderFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IChangeOrder(env, services, std::move(request), QStringLiteral("create_order_flow"))
{
    tableUuid = this->request.uuid("tableUuid");
    sourceType = this->request.has("source_type") ? this->request.text("source_type") : QStringLiteral("self");
    source = this->request.has("source") ? this->request.text("source") : QStringLiteral("local");
}

FlowKeys CreateOrderFlow::requestKeys()
{
    return {FlowKey::uuid("tableUuid"), FlowKey::text("source_type"), FlowKey::text("source")};
}

QFuture<QList<QJSValue>> CreateOrderFlow::run()
{
    return runInTransaction(
        env->syncModel,
        [this](FlowTransaction &transaction) {
            throwIfRefused(businessAccessService->check(BusinessAccessService::CreateOrder, {}),
                           QCoreApplication::translate("CreateOrderFlow", "Невозможно создать!"));
            // The rule has just found the stored general shift open, inside this transaction.
            const QString shiftUuid = CurrentRows::generalShift().uuidValue();
            const QString number = nextOrderNumber();
            const QString status = logicService->orderStatusLogic(QString()).firstActive().result();
            const Order order = newOrder(shiftUuid, number, status);
            writeAndJournal(env->syncModel, order);
            FlowSelection::select(env, *this, order);
            transaction.commit();
            postTablesChanged(env, {QStringLiteral("order")});
        },
        [](const AppException &e) {
            KV_LOG(LogWarning, "CreateOrderFlow::run::<lambda_1>::operator ()",
                   "[FLOW][CREATEORDER] status=error msg=" << e.text() << " desc=" << e.description());
        });
}

Order CreateOrderFlow::newOrder(const QString &shiftUuid, const QString &number, const QString &status) const
{
    const qint64 now = VersionClock::now();
    Order order;
    order.setUuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
    order.setNumber(number);
    order.setShiftUuid(shiftUuid);
    order.setStatus(status);
    order.setTableUuid(tableUuid);
    order.setNumberGuests(1);
    order.setSource(source);
    order.setSourceType(sourceType);
    order.setCreatedAt(now);
    order.setCreatedBy(env->user.get().id);
    return order;
}
