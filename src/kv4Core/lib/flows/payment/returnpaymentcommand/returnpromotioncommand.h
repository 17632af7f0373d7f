#pragma once

#include "entities/receiptitem.h"
#include "flows/payment/ipaymentcommand.h"

class LogicService;
class MathCoreService;

// A returned receipt taken back out of the client's n-plus-one counters
// ("up"), and put back in ("down"). The client is the one of the order
// selected when the command is made; the return is the newest "return"
// receipt of the order selected when `up` runs, with the legal entity and
// taxation of the returned receipt ("receipt_uuid"). The counters are read and
// written in one immediate transaction; a failure answers [message, description].
class ReturnPromotionCommand : public IPaymentCommand
{
public:
    ReturnPromotionCommand(AppEnv *env, const AppServices &services, QJsonObject params);
    ~ReturnPromotionCommand() override;

    QFuture<QList<QJSValue>> up() override;
    QFuture<QList<QJSValue>> down() override;
    QString name() const override { return QStringLiteral("ReturnPromotionCommand"); }

private:
    QString returnReceiptUuid() const;

    MathCoreService *mathCoreService = nullptr;
    LogicService *logicService = nullptr;
    QString receiptUuid;
    QString clientUuid;
    // What the last successful `up` took out of the counters.
    QList<ReceiptItem> returnItems;
};
