#pragma once

#include "shared/contracts/iservice.h"
#include "logic/clientlogic.h"
#include "logic/departmentlogic.h"
#include "logic/discountlogic.h"
#include "logic/discountsteplogic.h"
#include "logic/kegactionlogic.h"
#include "logic/keglogic.h"
#include "logic/maxlogslogic.h"
#include "logic/menulogic.h"
#include "logic/menuviewlogic.h"
#include "logic/nomenclaturelogic.h"
#include "logic/nplusonetoclientlogic.h"
#include "logic/orderlogic.h"
#include "logic/orderstatuslogic.h"
#include "logic/paymenttypelogic.h"
#include "logic/receiptitemlogic.h"
#include "logic/receiptitemstatusatllogic.h"
#include "logic/receiptitemviewlogic.h"
#include "logic/receiptlogic.h"
#include "logic/receiptpaymentlogic.h"
#include "logic/recipechangelogic.h"
#include "logic/recipechangetologic.h"
#include "logic/recipelogic.h"
#include "logic/rewardmenuviewlogic.h"
#include "logic/shiftlogic.h"
#include "logic/shiftreportlogic.h"
#include "logic/tablebookinglogic.h"
#include "logic/tablelogic.h"
#include "logic/taplogic.h"
#include "logic/tapmenuviewlogic.h"

class AppEnv;

// Hands out the query objects. Every accessor only stores its argument in a
// new query object and runs nothing (shiftLogicOrCurrent also reads the
// current general shift); run and stop do nothing. Callable on any thread.
class LogicService : public IService
{
    Q_OBJECT
public:
    explicit LogicService(AppEnv *env = nullptr, QObject *parent = nullptr);
    ~LogicService() override;

    ClientLogic clientLogic(const QString &uuid) const { return ClientLogic(uuid); }
    DepartmentLogic departmentLogic(int id) const { return DepartmentLogic(id); }
    DiscountLogic discountLogic(int id) const { return DiscountLogic(id); }
    DiscountStepLogic discountStepLogic(int id) const { return DiscountStepLogic(id); }
    KegLogic kegLogic(const QString &uuid) const { return KegLogic(uuid); }
    KegActionLogic kegActionLogic(const QString &uuid) const { return KegActionLogic(uuid); }
    MaxLogsLogic maxLogsLogic() const { return MaxLogsLogic(); }
    MenuLogic menuLogic(int id) const { return MenuLogic(id); }
    MenuViewLogic menuViewLogic() const { return MenuViewLogic(); }
    NPlusOneToClientLogic nPlusOneToClientLogic(const QString &uuid) const { return NPlusOneToClientLogic(uuid); }
    NomenclatureLogic nomenclatureLogic(int id) const { return NomenclatureLogic(id); }
    OrderLogic orderLogic(const QString &uuid) const { return OrderLogic(uuid); }
    OrderStatusLogic orderStatusLogic(const QString &name) const { return OrderStatusLogic(name); }
    PaymentTypeLogic paymentTypeLogic(int id) const { return PaymentTypeLogic(id); }
    ShiftLogic shiftLogic(const QString &uuid) const { return ShiftLogic(uuid); }
    ReceiptLogic receiptLogic(const QString &uuid) const { return ReceiptLogic(uuid); }
    ReceiptItemLogic receiptItemLogic(const QString &uuid) const { return ReceiptItemLogic(uuid); }
    ReceiptItemStatusAtlLogic receiptItemStatusAtlLogic(const QString &uuid) const
    {
        return ReceiptItemStatusAtlLogic(uuid);
    }
    ReceiptItemViewLogic receiptItemViewLogic() const { return ReceiptItemViewLogic(); }
    ReceiptPaymentLogic receiptPaymentLogic(const QString &uuid) const { return ReceiptPaymentLogic(uuid); }
    RecipeLogic recipeLogic(int id) const { return RecipeLogic(id); }
    RecipeChangeLogic recipeChangeLogic(const QString &uuid) const { return RecipeChangeLogic(uuid); }
    RecipeChangeToLogic recipeChangeToLogic(int id) const { return RecipeChangeToLogic(id); }
    RewardMenuViewLogic rewardMenuViewLogic() const { return RewardMenuViewLogic(); }
    // Bound to `uuid`, or to the current general shift's uuid when `uuid` is
    // empty (empty as well when no general shift is open).
    ShiftLogic shiftLogicOrCurrent(const QString &uuid) const;
    ShiftReportLogic shiftReportLogic(const QString &uuid) const { return ShiftReportLogic(uuid); }
    TableLogic tableLogic(const QString &uuid) const { return TableLogic(uuid); }
    TableBookingLogic tableBookingLogic(const QString &uuid) const { return TableBookingLogic(uuid); }
    TapLogic tapLogic(QString tapId) const { return TapLogic(std::move(tapId)); }
    TapMenuViewLogic tapMenuViewLogic() const { return TapMenuViewLogic(); }

public Q_SLOTS:
    void run() override {}
    void stop() override {}

private:
    AppEnv *m_env = nullptr;
};
