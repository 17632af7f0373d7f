#pragma once

#include "shared/contracts/iservice.h"
#include "services/mathcore/ordercalculation.h"

class AppEnv;
class LogicService;

// The money arithmetic of receipts: spreads a discount over an order's live
// lines and recomputes the lines' prices and totals, their recipe changes'
// shares and, for an order-wide discount, the receipts' and the order's
// discount totals. Pure computation on the caller's thread. A line may take up
// to 100 % discount (the per-position limits of the menu are not applied).
class MathCoreService : public IService
{
    Q_OBJECT
public:
    MathCoreService(AppEnv *env = nullptr, LogicService *logic = nullptr, QObject *parent = nullptr);

    // The content with the rule applied; every field written is marked changed.
    // Unchanged when the live lines amount to nothing.
    OrderContent calculateReceipt(const OrderCalculation &calculation) const;

public Q_SLOTS:
    void run() override {}
    void stop() override {}

private:
    AppEnv *m_env = nullptr;
    LogicService *m_logic = nullptr;
};
