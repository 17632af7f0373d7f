#include "promotionreplenishmentcommand.h"

#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "flows/flowcommandsfactory.h"
#include "flows/payment/promotioncounterwrite.h"
#include "flows/transactionalrun.h"
#include "logic/logicservice.h"
#include "logic/receipttypes.h"
#include "shared/logmessage.h"

KV_REGISTER_FLOW_COMMAND(PromotionReplenishmentCommand)

namespace {

void logReplenishmentFailure(const char *op, const AppException &e)
{
    KV_LOG(LogWarning, "PromotionReplenishmentCommand::run",
           "[FLOW_CMD][PROMOTIONREPLENISHMENT] op=" << op << " status=error msg=" << e.text()
                                                    << " desc=" << e.description());
}

} // namespace

PromotionReplenishmentCommand::PromotionReplenishmentCommand(AppEnv *env, const AppServices &services,
                                                             const QJsonObject &args, const QString &flowName,
                                                             const QString &entityUuid)
    : IFlowCommand(env, services, args, flowName, entityUuid), mathCoreService(services.mathCoreService),
      logicService(services.logicService), receiptUuid(args.value(QStringLiteral("receiptUuid")).toString()),
      orderUuid(args.value(QStringLiteral("orderUuid")).toString()),
      clientUuid(args.value(QStringLiteral("clientUuid")).toString())
{
    // Without an order of its own, the order the command's flow acts on.
    if (orderUuid.isEmpty())
        orderUuid = entityUuid;
}

PromotionReplenishmentCommand::~PromotionReplenishmentCommand() = default;

QList<ReceiptItem> PromotionReplenishmentCommand::receiptItems() const
{
    if (!receiptUuid.isEmpty())
        return logicService->receiptLogic(receiptUuid).items().result();
    return logicService->orderLogic(orderUuid).items(ReceiptTypes::full, false).result();
}

QFuture<QList<QJSValue>> PromotionReplenishmentCommand::templateRun()
{
    return runInTransaction(
        env->syncModel,
        [this](FlowTransaction &transaction) {
            const QList<ReceiptItem> items = receiptItems();
            movePromotionCounters(mathCoreService, clientUuid, items, 1);
            transaction.commit();
            creditedItems = items;
        },
        [](const AppException &e) { logReplenishmentFailure("up", e); });
}

QFuture<QList<QJSValue>> PromotionReplenishmentCommand::templateDown()
{
    return runInTransaction(
        env->syncModel,
        [this](FlowTransaction &transaction) {
            movePromotionCounters(mathCoreService, clientUuid, creditedItems, -1);
            transaction.commit();
            creditedItems.clear();
        },
        [](const AppException &e) { logReplenishmentFailure("down", e); });
}
