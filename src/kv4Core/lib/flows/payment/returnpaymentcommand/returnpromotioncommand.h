#pragma once

#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "flows/payment/ipaymentcommand.h"

class LogicService;
class MathCoreService;

// A returned receipt taken back out of the client's n-plus-one counters
// ("up"), and put back in ("down"). The order is the one of the returned
// receipt ("receipt_uuid"), read when `up` runs; the client is that order's,
// and the return is that order's newest "return" receipt with the legal
// entity and taxation of the returned receipt. The counters are read and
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
    // The newest return of `returned` in its order (empty when none).
    QString returnReceiptUuid(const Receipt &returned) const;

    MathCoreService *mathCoreService = nullptr;
    LogicService *logicService = nullptr;
    QString receiptUuid;
    // The client of the returned receipt's order, as the last `up` read it.
    QString clientUuid;
    // What the last successful `up` took out of the counters.
    QList<ReceiptItem> returnItems;
};
