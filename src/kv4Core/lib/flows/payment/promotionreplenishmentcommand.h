#pragma once

#include "entities/receiptitem.h"
#include "flows/iflowcommand.h"

class LogicService;
class MathCoreService;

// Credits the client's n-plus-one counters with the items of a sale ("up")
// and takes exactly that credit back ("down"). The items are those of
// "receiptUuid", or of the unpaid "full" receipts of "orderUuid" (when none
// is given, the order the command's flow acts on, its entity); "clientUuid"
// is the client. The counters are read and written in one immediate transaction; a
// failure answers [message, description], so the journal records it.
class PromotionReplenishmentCommand : public IFlowCommand
{
public:
    PromotionReplenishmentCommand(AppEnv *env, const AppServices &services, const QJsonObject &args,
                                  const QString &flowName, const QString &entityUuid);
    ~PromotionReplenishmentCommand() override;

    QString name() const override { return QStringLiteral("PromotionReplenishmentCommand"); }

private:
    QFuture<QList<QJSValue>> templateRun() override;
    QFuture<QList<QJSValue>> templateDown() override;

    QList<ReceiptItem> receiptItems() const;

    MathCoreService *mathCoreService = nullptr;
    LogicService *logicService = nullptr;
    QString receiptUuid;
    QString orderUuid;
    QString clientUuid;
    // What the last successful run credited; the undo takes back exactly this.
    QList<ReceiptItem> creditedItems;
};
