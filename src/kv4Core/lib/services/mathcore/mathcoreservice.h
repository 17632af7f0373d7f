#pragma once

#include "shared/contracts/iservice.h"
#include "models/discountreceiptitemviewmodel.h"
#include "models/discountreceiptviewmodel.h"
#include "services/mathcore/itemprice.h"
#include "services/mathcore/ordercalculation.h"
#include "services/mathcore/promotionquantities.h"
#include "services/mathcore/recipechangeprice.h"

#include <QJsonArray>

class AppEnv;
class Discount;
class DiscountStep;
class LogicService;
class Menu;
class NPlusOneToClient;

// The money arithmetic of receipts: the price of a receipt line, the spread of
// a discount over an order's lines, the clients' promotion counters and bonus
// limits. It keeps no data and writes nothing: every operation runs on the
// caller's thread (a flow's pool thread, inside its transaction), waits there
// for the queries it needs and returns values for the caller to store. Money
// is computed exactly on integers. It also owns the two discount view models
// of the screens.
class MathCoreService : public IService
{
    Q_OBJECT
    Q_PROPERTY(DiscountReceiptItemViewModel *discountReceiptItemViewModel READ discountReceiptItemViewModel CONSTANT)
    Q_PROPERTY(DiscountReceiptViewModel *discountReceiptViewModel READ discountReceiptViewModel CONSTANT)
public:
    MathCoreService(AppEnv *env = nullptr, LogicService *logic = nullptr, QObject *parent = nullptr);
    ~MathCoreService() override;

    DiscountReceiptItemViewModel *discountReceiptItemViewModel() { return &m_discountReceiptItemViewModel; }
    DiscountReceiptViewModel *discountReceiptViewModel() { return &m_discountReceiptViewModel; }

    // --- One receipt line ---

    // The price inputs of a new line of `menu`: the typed `freePrice` replaces
    // the menu price when the position has a free price and it is not 0; the
    // recipe's surcharge (per unit of its pack) applies to a nomenclature of
    // `type` "recipe" unless `noRecipePrice`.
    ItemPrice itemPrice(const Menu &menu, const QString &type, int recipeId, double quantity, int freePrice,
                        bool noRecipePrice) const;
    // The flags of the recipe change option `recipeChangeToId`, from the models.
    RecipeChangeFlags recipeChangeFlags(int recipeChangeToId) const;
    // Whether a line being added to the receipt is a reward line of an
    // n-plus-one promotion with `nPlusOneQuantities` (its first element n:
    // every (n+1)-th line of the position is a reward).
    bool isNPlusOneRewardLine(const QString &receiptUuid, int menuId, int recipeId, bool haveDiscount,
                              const QJsonArray &nPlusOneQuantities) const;
    // The same for the receipt of `order` that `menu` would go to.
    bool isNPlusOneRewardLineInOrder(const Order &order, const Menu &menu, int recipeId, bool haveDiscount,
                                     const QJsonArray &nPlusOneQuantities) const;
    // The percent (hundredths, 10000 is 100 %) the client's own "client_simple"
    // discount grants, its step by spending when it has steps; 0 otherwise.
    int clientDiscountPercent(const QString &clientUuid) const;

    // --- The spread of a discount over an order ---

    // The content with the rule applied; every field written is marked
    // changed. Unchanged when the live lines amount to nothing. Throws a
    // TextException when an amount does not fit in the money fields.
    OrderContent calculateReceipt(const OrderCalculation &calculation) const;
    // The same on a content the caller gives up: its lists are changed in
    // place and handed back, never copied.
    OrderContent calculateReceipt(OrderCalculation &&calculation) const;

    // --- Promotion counters ---

    // The client's counter rows after a sale (`sign` +1) or a return (-1) of
    // `items`, new or changed, by ascending discount id. Empty for no client.
    QList<NPlusOneToClient> nPlusOneToClients(const QString &clientUuid, const QList<ReceiptItem> &items,
                                              int sign) const;
    // False when a reward line of promotion `discountId` may not be added to
    // the order `orderUuid` now.
    bool checkPromotionCondition(bool haveReward, int discountId, const QString &orderUuid) const;
    // Whether the order `orderUuid` (its lines and its client's counters) is
    // due a reward of `discountId`; false for an order that is not stored.
    bool isPromotionConditionMet(int discountId, const QString &orderUuid) const;
    PromotionState promotionState(const QString &orderUuid, const QString &clientUuid) const;
    // The client's stored counter rows of the promotions `items` touch.
    QList<NPlusOneToClient> storedPromotionCounters(const QString &clientUuid, const QList<ReceiptItem> &items) const;

    // --- Bonuses ---

    // The most of `items` that may be paid with bonuses.
    int maxExpenseBonus(const QList<ReceiptItem> &items, const Discount &discount) const;
    // `items` with `bonus` spread as their expense bonus (`add`), or taken back.
    QList<ReceiptItem> distributeExpenseBonus(const QList<ReceiptItem> &items, int bonus, bool add) const;
    // The most that the purchase of `items` earns.
    int replenishmentBonusLimit(const Discount &discount, const DiscountStep &step,
                                const QList<ReceiptItem> &items) const;
    // `items` with the earned bonus spread as their replenishment bonus.
    QList<ReceiptItem> distributeReplenishmentBonus(const QList<ReceiptItem> &items, const Discount &discount,
                                                    const DiscountStep &step) const;

public Q_SLOTS:
    void run() override {}
    void stop() override {}

private:
    // The menu position with that id, from the menu model; a default one when absent.
    Menu menuOf(int menuId) const;
    // The promotion quantities of `items`, with the live promotions they were counted against.
    PromotionQuantities promotionQuantitiesOf(const QList<ReceiptItem> &items, QMap<int, Discount> *promotions) const;
    // The whole percent of a line of that position that may be paid with
    // bonuses, under the programme's cap (hundredths).
    double maxExpensePercent(int menuId, int discountCap) const;
    // The replenishment percent (hundredths): the step's when the discount has steps.
    int replenishmentPercent(const Discount &discount, const DiscountStep &step) const;

    AppEnv *m_env = nullptr;
    LogicService *m_logic = nullptr;
    DiscountReceiptItemViewModel m_discountReceiptItemViewModel;
    DiscountReceiptViewModel m_discountReceiptViewModel;
};
