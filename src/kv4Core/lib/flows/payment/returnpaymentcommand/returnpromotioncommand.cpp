#include "returnpromotioncommand.h"

#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "flows/payment/promotioncounterwrite.h"
#include "flows/transactionalrun.h"
#include "logic/logicservice.h"
#include "logic/receipttypes.h"
#include "shared/logmessage.h"

#include <QFuture>

namespace {

void logReturnFailure(const char *op, const AppException &e)
{
    KV_LOG(LogWarning, "ReturnPromotionCommand::run",
           "[FLOW_CMD][RETURNPROMOTION] op=" << op << " status=error msg=" << e.text() << " desc=" << e.description());
}

} // namespace

ReturnPromotionCommand::ReturnPromotionCommand(AppEnv *env, const AppServices &services, QJsonObject params)
    : IPaymentCommand(env, services, params, QString()), mathCoreService(services.mathCoreService),
      logicService(services.logicService), receiptUuid(params.value(QStringLiteral("receipt_uuid")).toString()),
      clientUuid(env->selectedOrder.get().client_uuid)
{
}

ReturnPromotionCommand::~ReturnPromotionCommand() = default;

QFuture<QList<QJSValue>> ReturnPromotionCommand::up()
{
    returnItems.clear();
    if (clientUuid.isEmpty())
        return QtFuture::makeReadyFuture(QList<QJSValue>());
    return runInTransaction(
        env->syncModel,
        [this](FlowTransaction &transaction) {
            const QString returnUuid = returnReceiptUuid();
            if (returnUuid.isEmpty())
                return;
            const QList<ReceiptItem> items = logicService->receiptLogic(returnUuid).items().result();
            movePromotionCounters(mathCoreService, clientUuid, items, -1);
            transaction.commit();
            returnItems = items;
        },
        [](const AppException &e) { logReturnFailure("up", e); });
}

QFuture<QList<QJSValue>> ReturnPromotionCommand::down()
{
    if (clientUuid.isEmpty() || returnItems.isEmpty())
        return QtFuture::makeReadyFuture(QList<QJSValue>());
    return runInTransaction(
        env->syncModel,
        [this](FlowTransaction &transaction) {
            movePromotionCounters(mathCoreService, clientUuid, returnItems, 1);
            transaction.commit();
            returnItems.clear();
        },
        [](const AppException &e) { logReturnFailure("down", e); });
}

QString ReturnPromotionCommand::returnReceiptUuid() const
{
    const Receipt returned = logicService->receiptLogic(receiptUuid).receipt().result();
    const QString orderUuid = env->selectedOrder.get().uuid;
    return logicService->orderLogic(orderUuid)
        .lastReceipt(ReceiptTypes::returned, returned.legal_entity_uuid, returned.taxation)
        .result()
        .uuid;
}
