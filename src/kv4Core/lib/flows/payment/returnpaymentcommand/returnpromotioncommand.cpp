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
      logicService(services.logicService), receiptUuid(params.value(QStringLiteral("receipt_uuid")).toString())
{
}

ReturnPromotionCommand::~ReturnPromotionCommand() = default;

QFuture<QList<QJSValue>> ReturnPromotionCommand::up()
{
    returnItems.clear();
    clientUuid.clear();
    return runInTransaction(
        env->syncModel,
        [this](FlowTransaction &transaction) {
            const Receipt returned = logicService->receiptLogic(receiptUuid).receipt().result();
            if (returned.order_uuid.isEmpty())
                return;
            clientUuid = logicService->orderLogic(returned.order_uuid).order().result().client_uuid;
            if (clientUuid.isEmpty())
                return;
            const QString returnUuid = returnReceiptUuid(returned);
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

QString ReturnPromotionCommand::returnReceiptUuid(const Receipt &returned) const
{
    return logicService->orderLogic(returned.order_uuid)
        .lastReceipt(ReceiptTypes::returned, returned.legal_entity_uuid, returned.taxation)
        .result()
        .uuid;
}
