/*
 * Works out the money side of an order: unit prices, n-plus-one rewards and their per-client
 * counters, client discounts, and bonuses spent or earned per line. Facts come from the in-memory
 * models of the environment and from synchronous queries to the logic service, while the spreading
 * of a discount is handed to `distributeDiscount`. The methods hand back computed values, changed
 * copies or counter rows and store nothing themselves, so the caller has to save what it gets.
 * Bonus limits and their distribution over lines share the same helpers for price floors and
 * percents, and a change to one side has to be matched on the other.
 */
#include "mathcoreservice.h"

#include "appcore/appenv.h"
#include "entities/client.h"
#include "entities/discount.h"
#include "entities/discountstep.h"
#include "entities/menu.h"
#include "entities/nplusonetoclient.h"
#include "entities/recipe.h"
#include "logic/logicservice.h"
#include "logic/moneyarithmetic.h"
#include "services/mathcore/discountdistribution.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

constexpr int WholeHundredths = 10000; // 100 % in hundredths of a percent

// Counts of units are doubles: anything this close to 0 is none.
bool isNone(double quantity)
{
    // Absorbs the residue of floating-point sums: 0.1 + 0.2 - 0.3 leaves about 5.6e-17, which
    // counts as none. The absolute value makes it hold for negative residues too.
    return std::fabs(quantity) <= 1e-12;
}

QString counterTime()
{
    // Counter rows carry UTC text with milliseconds, unlike receipt lines, whose update time is in
    // epoch seconds.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// The lowest amount the line may come down to: its lowest unit price times its quantity.
qint64 priceFloor(const ReceiptItem &item)
{
    // The product is cut toward zero, as in `applyToLine`, so discounts and bonuses stop at the
    // same floor: 333 x 1.5 gives 499. A result of 0 means the line has no floor.
    return item.min_price > 0 ? truncOfProduct(item.min_price, item.quantity) : 0;
}

// What the line may give away: `cap`, cut to what lies above its price floor.
qint64 aboveFloor(const ReceiptItem &item, qint64 cap)
{
    // With a total of 1000, a floor of 700 and a cap of 500, the line may give 300. A line already
    // below its floor gives 0, since the inner maximum stops the difference from going negative.
    if (item.min_price > 0)
        cap = std::min(cap, std::max<qint64>(item.total - priceFloor(item), 0));
    return cap;
}

} // namespace

MathCoreService::MathCoreService(AppEnv *env, LogicService *logic, QObject *parent)
    : IService(parent), m_env(env), m_logic(logic)
{
    // Both view models read the one shared discount model; without an environment they stay
    // without a source.
    if (m_env) {
        m_discountReceiptItemViewModel.setSourceModel(&m_env->discountModel);
        m_discountReceiptViewModel.setSourceModel(&m_env->discountModel);
    }
}

MathCoreService::~MathCoreService() = default;

// Without an environment this is a default Menu. The bonus methods test for an empty uuid and then
// let the position allow the full 100 %.
Menu MathCoreService::menuOf(int menuId) const
{
    return m_env ? m_env->menuModel.menuById(menuId) : Menu();
}

ItemPrice MathCoreService::itemPrice(const Menu &menu, const QString &type, int recipeId, double quantity,
                                     int freePrice, bool noRecipePrice) const
{
    // The recipe is looked up for any non-zero id, but its price counts only for the type "recipe"
    // and when the caller has not switched it off.
    const Recipe recipe = recipeId != 0 ? m_logic->recipeLogic(recipeId).recipe().result() : Recipe();
    ItemPrice price(menu.price, 0, quantity);
    // A free price of 0 means none was entered, so the menu price stays.
    if (menu.is_free_price && freePrice != 0)
        price.menu_price = freePrice;
    if (recipe.id != 0 && !noRecipePrice && type == QLatin1String("recipe")) {
        // A recipe may be priced for a pack of `quantity_in` units.
        price.recipe_price = recipe.quantity_in != 0 ? clampedToInt(truncOfQuotient(recipe.price, recipe.quantity_in))
                                                     : recipe.price;
    }
    return price;
}

RecipeChangeFlags MathCoreService::recipeChangeFlags(int recipeChangeToId) const
{
    if (!m_env)
        return {};
    const RecipeChangeTo option = m_env->recipeChangeToModel.recipeChangeToById(recipeChangeToId);
    // The option leads to its group: whether the choice is a replacement is a property of the
    // group, while being free is a property of the option.
    const RecipeChange group = m_env->recipeChangeModel.recipeChangeById(option.recipe_change_id);
    return {group.type == QLatin1String("change"), option.is_sub_free};
}

bool MathCoreService::isNPlusOneRewardLine(const QString &receiptUuid, int menuId, int recipeId, bool haveDiscount,
                                           const QJsonArray &nPlusOneQuantities) const
{
    if (!haveDiscount)
        return false;
    const qsizetype lines = m_logic->receiptLogic(receiptUuid).groupsItems(menuId, recipeId).result().size();
    const int n = nPlusOneQuantities.isEmpty() ? 0 : nPlusOneQuantities.first().toInt();
    // A negative count would divide by zero or by a negative step: no reward line.
    if (n < 0)
        return false;
    // The line being priced is not among the counted ones, hence the `+ 1`. With n = 2 and two
    // lines present, 3 % 3 is 0 and this one is the reward; with three present, 4 % 3 is 1 and it
    // is not. Widening n before adding 1 keeps the largest int from overflowing.
    return (lines + 1) % (qsizetype(n) + 1) == 0;
}

bool MathCoreService::isNPlusOneRewardLineInOrder(const Order &order, const Menu &menu, int recipeId,
                                                  bool haveDiscount, const QJsonArray &nPlusOneQuantities) const
{
    if (!haveDiscount)
        return false;
    // Counting happens within one receipt, so the order's receipt for the position's legal entity
    // and taxation is found first. The check above spares this query when there is no discount.
    const Receipt receipt =
        m_logic->receiptLogic(QString()).search(order.uuid, menu.legal_entity_uuid, menu.taxation).result();
    return isNPlusOneRewardLine(receipt.uuid, menu.id, recipeId, true, nPlusOneQuantities);
}

// The result is in hundredths of a percent, 1000 being 10 %. An empty or unknown client, or a
// discount of a type other than "client_simple", gives 0.
int MathCoreService::clientDiscountPercent(const QString &clientUuid) const
{
    if (clientUuid.isEmpty())
        return 0;
    const Client client = m_logic->clientLogic(clientUuid).client().result();
    if (client.uuid.isEmpty())
        return 0;
    const Discount discount = m_logic->discountLogic(client.discount_id).discount().result();
    if (discount.id == 0 || discount.type != QLatin1String("client_simple"))
        return 0;
    if (!discount.is_steps)
        return discount.percent;
    // The step is chosen by what the client has spent in total; when no step matches, the
    // discount's own percent applies.
    const DiscountStep step =
        m_logic->discountStepLogic(0).discountStepByAmount(discount.id, client.total_spent).result();
    return step.id != 0 ? step.percent : discount.percent;
}

OrderContent MathCoreService::calculateReceipt(const OrderCalculation &calculation) const
{
    // The lists are shared with the caller's until the first line is written.
    return calculateReceipt(OrderCalculation(calculation));
}

// Moves the content out of the argument, so the caller must not use its lists afterwards, not even
// when `distributeDiscount` throws on an amount that does not fit.
OrderContent MathCoreService::calculateReceipt(OrderCalculation &&calculation) const
{
    return distributeDiscount(std::move(calculation.content), calculation.rule);
}

// `promotions` must not be null: it is overwritten with the promotions the quantities were
// computed against, so callers look up discounts in the same set.
PromotionQuantities MathCoreService::promotionQuantitiesOf(const QList<ReceiptItem> &items,
                                                           QMap<int, Discount> *promotions) const
{
    const QMultiMap<QString, int> positions = m_logic->menuLogic(0).menusPromo().result();
    *promotions = m_logic->discountLogic(0).discountsPromo().result();
    return promotionQuantities(items, *promotions, positions);
}

// Builds the counter rows as they should stand after the items are bought (`sign` 1) or returned
// (`sign` -1). Existing rows are loaded and adjusted, absent ones are made with a new uuid.
// Calling it twice without storing the rows in between starts from the same stored counters, so
// the changes do not add up.
QList<NPlusOneToClient> MathCoreService::nPlusOneToClients(const QString &clientUuid,
                                                           const QList<ReceiptItem> &items, int sign) const
{
    if (clientUuid.isEmpty() || items.isEmpty())
        return {};
    if (m_logic->clientLogic(clientUuid).client().result().uuid.isEmpty())
        return {};
    QMap<int, Discount> promotions;
    const PromotionQuantities quantities = promotionQuantitiesOf(items, &promotions);
    const QString now = counterTime();
    const NPlusOneToClientLogic counters = m_logic->nPlusOneToClientLogic(QString());
    QList<NPlusOneToClient> rows;
    for (auto it = quantities.cbegin(); it != quantities.cend(); ++it) {
        const Discount discount = promotions.value(it.key());
        if (discount.id == 0)
            continue;
        const double bought = it->first;
        // Each reward uses up `n_plus_one_quantity` bought units: two rewards of a 5-plus-one
        // promotion spend 10.
        const double spent = discount.n_plus_one_quantity * it->second;
        if (isNone(bought) && isNone(spent))
            continue;
        NPlusOneToClient row = counters.byDiscountAndClient(discount.id, clientUuid).result();
        if (row.uuid.isEmpty()) {
            // A return without rewards has nothing to take from a client who has no counter.
            if (sign < 0 && isNone(spent))
                continue;
            row = NPlusOneToClient();
            row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            row.discount_uuid = discount.uuid;
            row.client_uuid = clientUuid;
            row.created_at = now;
            // A new row has no stored state to differ from, so every field is marked for saving,
            // including those assigned without a setter.
            row.markAllChanged();
        }
        // With 7 bought and 5 spent, a purchase raises the total by 7 and the remainder by 2; a
        // return lowers them by the same amounts. The remainder may fall when more is spent than
        // bought, because earlier purchases pay for the reward.
        row.setTotalQuantity(row.total_quantity + sign * bought);
        row.setRemainQuantity(row.remain_quantity + sign * (bought - spent));
        row.updated_at = now;
        rows << row;
    }
    return rows;
}

bool MathCoreService::checkPromotionCondition(bool haveReward, int discountId, const QString &orderUuid) const
{
    // An order without a reward, or without a discount id, passes at once; the queries run only
    // when there is a reward to justify.
    return !(haveReward && discountId != 0) || isPromotionConditionMet(discountId, orderUuid);
}

// An unknown discount or order counts as not met, so a reward is refused when its basis cannot be
// read.
bool MathCoreService::isPromotionConditionMet(int discountId, const QString &orderUuid) const
{
    const Discount discount = m_logic->discountLogic(discountId).discount().result();
    if (discount.id == 0 || orderUuid.isEmpty())
        return false;
    const Order order = m_logic->orderLogic(orderUuid).order().result();
    if (order.uuid.isEmpty())
        return false;
    return isPromotionDue(discountId, discount.n_plus_one_quantity, promotionState(order.uuid, order.client_uuid));
}

PromotionState MathCoreService::promotionState(const QString &orderUuid, const QString &clientUuid) const
{
    const Client client = m_logic->clientLogic(clientUuid).client().result();
    const QList<ReceiptItem> items = m_logic->orderLogic(orderUuid).unpaidItems().result();
    PromotionState state;
    // For an unknown client no remainders are loaded, and the promotion is judged by the order's
    // unpaid items alone.
    if (!client.uuid.isEmpty())
        state.remains = m_logic->nPlusOneToClientLogic(QString()).nPlusOneToClientByClient(clientUuid).result();
    QMap<int, Discount> promotions;
    state.quantities = promotionQuantitiesOf(items, &promotions);
    return state;
}

// Returns the counters as they are stored, for the promotions the items touch. Unlike
// `nPlusOneToClients` it neither creates nor adjusts a row, so a client without a counter simply
// has none in the result.
QList<NPlusOneToClient> MathCoreService::storedPromotionCounters(const QString &clientUuid,
                                                                 const QList<ReceiptItem> &items) const
{
    if (clientUuid.isEmpty() || items.isEmpty())
        return {};
    QMap<int, Discount> promotions;
    const PromotionQuantities quantities = promotionQuantitiesOf(items, &promotions);
    const NPlusOneToClientLogic counters = m_logic->nPlusOneToClientLogic(QString());
    QList<NPlusOneToClient> rows;
    for (auto it = quantities.cbegin(); it != quantities.cend(); ++it) {
        const NPlusOneToClient row = counters.byDiscountAndClient(it.key(), clientUuid).result();
        if (!row.uuid.isEmpty())
            rows << row;
    }
    return rows;
}

double MathCoreService::maxExpensePercent(int menuId, int discountCap) const
{
    const Menu menu = menuOf(menuId);
    // Position limits are whole percents and the discount's cap is in hundredths, so they are
    // compared in hundredths and the result goes back to whole percents for `percentOf`. A
    // position at 30 and a cap of 2000 give min(3000, 2000) / 100 = 20.
    const double position = menu.uuid.isEmpty() ? WholeHundredths : menu.max_expense_bonus_percent * 100;
    return std::min(position, double(discountCap)) / 100;
}

int MathCoreService::maxExpenseBonus(const QList<ReceiptItem> &items, const Discount &discount) const
{
    // An absent discount sets no cap of its own, which leaves the positions' limits and price
    // floors.
    const int discountCap = discount.id != 0 ? discount.maximum_payment_with_bonus : WholeHundredths;
    qint64 sum = 0;
    for (const ReceiptItem &item : items)
        sum += aboveFloor(item, percentOf(maxExpensePercent(item.menu_id, discountCap), item.total));
    return clampedToInt(sum);
}

// Spends `bonus` over the lines, or gives it back when `add` is false. Shares are first taken in
// proportion to the line totals, each within its cap, and the difference is then settled from the
// last line backwards. When the caps together are smaller than `bonus`, the remainder stays
// unplaced and is not reported, so the caller has to bound the amount with `maxExpenseBonus`
// beforehand.
QList<ReceiptItem> MathCoreService::distributeExpenseBonus(const QList<ReceiptItem> &items, int bonus, bool add) const
{
    qint64 sum = 0;
    for (const ReceiptItem &item : items)
        sum += item.total;
    // Lines that gave their whole totals still hold what they gave: taking
    // back needs no total to weigh by, the settling below returns it.
    if (bonus <= 0 || (add && sum <= 0))
        return items;
    // Adding, a line gives at most its position's share above its price
    // floor (the same percent the maximum counts); taking back, at most what it holds.
    QList<qint64> caps;
    QList<qint64> shares;
    qint64 rest = bonus;
    for (const ReceiptItem &item : items) {
        // No discount is passed in, so `WholeHundredths` leaves only the position's own percent to
        // bound the line.
        const qint64 cap = add ? std::max<qint64>(aboveFloor(item, percentOf(maxExpensePercent(item.menu_id,
                                                                                                 WholeHundredths),
                                                                                item.total)),
                                                  0)
                               : std::max(item.expense_bonus, 0);
        const qint64 share = std::max<qint64>(std::min(cap, roundedShare(item.total, bonus, sum)), 0);
        caps << cap;
        shares << share;
        rest -= share;
    }
    // Three lines of 100 with a bonus of 100 get 33 each, and the last takes the missing 1. Three
    // lines of 2 with a bonus of 5 get 2 each, one too many, and the last goes down to 1. A move
    // never lifts a share above its cap nor takes it below 0.
    for (qsizetype i = items.size() - 1; i >= 0 && rest != 0; --i) {
        const qint64 move = rest > 0 ? std::min(caps.at(i) - shares.at(i), rest) : -std::min(shares.at(i), -rest);
        shares[i] += move;
        rest -= move;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QList<ReceiptItem> result = items;
    for (qsizetype i = 0; i < result.size(); ++i) {
        ReceiptItem &item = result[i];
        // Taking back is the same arithmetic with a negative share: giving 200 on a total of 1000
        // with quantity 2 leaves 800 and lowers the price by 100, and returning it adds both back.
        const qint64 share = add ? shares.at(i) : -shares.at(i);
        item.setExpenseBonus(clampedToInt(item.expense_bonus + share));
        item.setPrice(clampedToInt(item.price - roundedQuotient(share, item.quantity)));
        item.setTotal(clampedToInt(item.total - share));
        item.setUpdatedAt(now);
    }
    return result;
}

// The step counts only for a discount with steps and when one was found. The limit and the
// distribution both ask here, so they work from the same percent.
int MathCoreService::replenishmentPercent(const Discount &discount, const DiscountStep &step) const
{
    return discount.is_steps && step.id != 0 ? step.percent : discount.percent;
}

int MathCoreService::replenishmentBonusLimit(const Discount &discount, const DiscountStep &step,
                                             const QList<ReceiptItem> &items) const
{
    if (discount.id == 0 || !discount.is_active)
        return 0;
    qint64 sum = 0;
    // The discount's own percent switches the percentage part on, even when a step supplies the
    // rate; the fixed sum is added below either way.
    if (discount.percent != 0) {
        const int percent = replenishmentPercent(discount, step);
        for (const ReceiptItem &item : items) {
            const Menu menu = menuOf(item.menu_id);
            const double position = menu.uuid.isEmpty() ? WholeHundredths
                                                         : std::trunc(menu.max_replenishment_bonus_percent * 100);
            // A rate of 500 (5 %) on a position allowing 3 % becomes min(500, 300) / 100 = 3,
            // which earns 300 on a total of 10000.
            sum += percentOf(std::min(double(percent), position) / 100, item.total);
        }
    }
    return clampedToInt(sum + discount.sum);
}

QList<ReceiptItem> MathCoreService::distributeReplenishmentBonus(const QList<ReceiptItem> &items,
                                                                 const Discount &discount,
                                                                 const DiscountStep &step) const
{
    if (discount.id == 0 || !discount.is_active)
        return items;
    const qint64 limit = replenishmentBonusLimit(discount, step, items);
    const int percent = replenishmentPercent(discount, step);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    qint64 given = 0;
    QList<ReceiptItem> result = items;
    for (qsizetype i = 0; i < result.size(); ++i) {
        ReceiptItem &item = result[i];
        qint64 earned = 0;
        if (percent != 0) {
            const Menu menu = menuOf(item.menu_id);
            const double position = menu.uuid.isEmpty() ? 100.0 : menu.max_replenishment_bonus_percent;
            // The third term is what remains of the limit's percentage part after earlier lines.
            // It keeps the sum within `replenishmentBonusLimit`, and makes it 0 when the
            // discount's own percent is 0 but a step has one.
            earned = std::min({percentOf(position, item.total), percentOf(percent / 100.0, item.total),
                               limit - discount.sum - given});
            earned = std::max<qint64>(earned, 0);
            given += earned;
        }
        // The fixed sum is earned once per purchase, as the limit counts it: on the first line.
        item.setReplenishmentBonus(clampedToInt(earned + (i == 0 ? discount.sum : 0)));
        item.setUpdatedAt(now);
    }
    return result;
}
