/*
 * Shared groundwork for the flows that change an order's lines: it finds the order, checks whether
 * it may change, prices its lines and stores the result. A flow usually hands changed rows to
 * recalculateOrder(), which loads the stored content, merges the rows, applies position discounts
 * and then the order's own, and returns everything for the save methods. These compare with the
 * snapshot kept in m_stored, or with a fresh read, and write and journal what differs. Pricing
 * methods return or alter rows in memory; the caller has to save them within its transaction.
 */
#include "ichangereceiptitem.h"

#include "appcore/appenv.h"
#include "entities/contentchanges.h"
#include "entities/orderrule.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/recipechange.h"
#include "entities/recipechangeto.h"
#include "flows/flowguards.h"
#include "flows/flowparams.h"
#include "flows/flowselection.h"
#include "flows/flowtransaction.h"
#include "flows/receiptitem/lineamounts.h"
#include "flows/receiptitem/modifierrequest.h"
#include "flows/receiptitem/promotionlinks.h"
#include "flows/receiptitem/receiptrule.h"
#include "flows/writeandjournal.h"
#include "logic/logicservice.h"
#include "logic/moneyarithmetic.h"
#include "logic/receipttypes.h"
#include "repos/versionclock.h"
#include "services/mathcore/linepricing.h"
#include "services/mathcore/mathcoreservice.h"
#include "services/mathcore/recipechangeprice.h"
#include "services/useraccess/businessaccessservice.h"
#include "services/useraccess/useraccessservice.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QUuid>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Removed rows stay in the lists with the time of removal in deleted_at, so code that counts or
// sums lines has to ask this first.
bool isLive(const ReceiptItem &item)
{
    return item.deleted_at == 0;
}

// Replaces the first row with the same uuid by each given row; appends the
// given rows that have none when `append` is set.
template <typename T>
void mergeInto(QList<T> &rows, const QList<T> &given, bool append)
{
    // When a uuid is given twice the later row wins, because it overwrites the earlier one, even
    // one appended a moment before. The whole row is replaced, not single fields.
    for (const T &row : given) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const T &r) { return r.uuid == row.uuid; });
        if (it != rows.end())
            *it = row;
        else if (append)
            rows << row;
    }
}

// The kept rows (no longer kept after), or the rows `load` reads.
template <typename T, typename Load>
QList<T> takeOr(std::optional<QList<T>> &kept, Load load)
{
    if (!kept)
        return load();
    // The snapshot serves one save. After that save the stored rows may differ from it, so a
    // second save in the same run must read them again.
    QList<T> rows = std::move(*kept);
    kept.reset();
    return rows;
}

// Leaves the rule's type at its default, so recalculateOrder() does not mistake it for an
// n-plus-one rule and does spread it.
DiscountRule percentRule(int percent, int isReceipt)
{
    DiscountRule rule;
    rule.calc_type = QStringLiteral("percent");
    rule.percent = percent;
    rule.is_receipt = isReceipt;
    return rule;
}

DiscountRule sumRule(int sum, int isReceipt)
{
    DiscountRule rule;
    rule.calc_type = QStringLiteral("sum");
    rule.sum = sum;
    rule.is_receipt = isReceipt;
    return rule;
}

} // namespace

// A null env is tolerated here: the two model pointers become null instead of being formed from
// members of a missing object.
IChangeReceiptItem::IChangeReceiptItem(AppEnv *env, const AppServices &services, FlowRequest request, QString logName)
    : IFlow(env, services, std::move(request), std::move(logName)),
      discountModel(env ? &env->discountModel : nullptr),
      syncModel(env ? &env->syncModel : nullptr)
{
}

IChangeReceiptItem::~IChangeReceiptItem() = default;

FlowKeys IChangeReceiptItem::orderKeys()
{
    return {FlowKey::uuid("order_uuid", FlowKey::Need::Optional, FlowKey::Names::Order)};
}

// The kind of "value" depends on "type", so the key names the field that decides whether the
// number is read as money or as a percentage.
FlowKeys IChangeReceiptItem::typedRuleKeys()
{
    return orderKeys() << FlowKey::choice("type", {QStringLiteral("percent"), QStringLiteral("sum")}, FlowKey::Need::Required)
                       << FlowKey::moneyOrPercent("value", "type");
}

// Resolved once and remembered, an empty answer included, so every step of a run works on the same
// order even if the terminal's selection moves meanwhile.
QString IChangeReceiptItem::selectedOrderUuid() const
{
    // The order the request names; else this terminal's selection, which
    // another terminal's run never falls back to.
    if (!m_selectedOrderUuid)
        m_selectedOrderUuid = FlowSelection::orderOf(*env, *this, request.uuid("order_uuid"));
    return *m_selectedOrderUuid;
}

// Without a selected order this returns a default Order, so callers recognise "no order" by its
// empty uuid.
Order IChangeReceiptItem::selectedOrder() const
{
    const QString uuid = selectedOrderUuid();
    return uuid.isEmpty() ? Order() : logicService->orderLogic(uuid).order().result();
}

// Reads receipts and lines of the payment receipt types, while the modifier rows are read for the
// whole order. fullContent() is the wider counterpart.
OrderContent IChangeReceiptItem::storedContent() const
{
    const Order order = selectedOrder();
    const OrderLogic logic = logicService->orderLogic(order.uuid);
    OrderContent content;
    content.order = order;
    content.receipts = logic.receipts(paymentReceiptTypes()).result();
    content.items = logic.items(paymentReceiptTypes()).result();
    content.recipe_changes = logic.receiptItemRecipeChange().result();
    return content;
}

// Saves nothing itself. The layers go from narrow to wide: reward lines first, then the discount
// of one menu position, then the order's rule over the result. Changing that order would spread
// the order's rule over amounts that are still about to move.
OrderContent IChangeReceiptItem::recalculateOrder(const QList<ReceiptItem> &items,
                                                  const QList<ReceiptItemRecipeChange> &changes, int menuId,
                                                  int recipeId) const
{
    OrderContent content = storedContent();
    // The snapshot must be taken before the merge. Taken after it, the given changes would compare
    // as equal to the stored rows and the save methods would not write them.
    m_stored = {content.receipts, content.items, content.recipe_changes, content.order};
    mergeInto(content.items, items, true);
    mergeInto(content.recipe_changes, changes, true);
    // Rewards are priced again just for the rows handed in; the order's other reward lines keep
    // the amounts they were stored with.
    for (const ReceiptItem &item : items)
        priceReward(content, item.uuid);

    // A menuId of 0 skips the position's discount altogether; rewards and the order's rule are
    // still worked out.
    if (menuId != 0) {
        const DiscountRule rule = itemDiscount(content.items, menuId, recipeId);
        // An n-plus-one rule is not spread across the position: its reward lines are priced one by
        // one in priceReward() and are left out of the selection below.
        if (!rule.calc_type.isEmpty() && rule.type != QLatin1String("n_plus_one")) {
            OrderCalculation line;
            line.rule = rule;
            for (const ReceiptItem &item : std::as_const(content.items)) {
                // The same filter as in itemDiscount(), so the rule is spread over exactly the
                // lines it was derived from.
                if (item.menu_id != menuId || item.recipe_id != recipeId || !isLive(item) || LinePricing::isReward(item))
                    continue;
                line.content.items << item;
                if (!item.is_recipe_change)
                    continue;
                for (const ReceiptItemRecipeChange &change : std::as_const(content.recipe_changes))
                    if (change.receipt_item_uuid == item.uuid)
                        line.content.recipe_changes << change;
            }
            const OrderContent spread = mathCoreService->calculateReceipt(std::move(line));
            // Merged without appending: the calculation may update rows the order already has, but
            // cannot add new ones.
            mergeInto(content.items, spread.items, false);
            mergeInto(content.recipe_changes, spread.recipe_changes, false);
        }
    }

    const DiscountRule rule = receiptDiscount(content.order);
    if (!rule.calc_type.isEmpty())
        spreadReceiptRule(content, rule);
    // Checked before the content is returned, so totals that cannot be stored are refused before
    // the caller saves the order's rows.
    requireStorableAmounts(content);
    return content;
}

// Prices one reward line in a calculation of its own, so its rule cannot reach other lines. A
// missing or removed line, or one that LinePricing gives no reward rule, is left as it is. The
// line is looked up in the merged content because that holds its current state.
void IChangeReceiptItem::priceReward(OrderContent &content, const QString &lineUuid) const
{
    const auto line = std::find_if(content.items.cbegin(), content.items.cend(),
                                   [&](const ReceiptItem &item) { return item.uuid == lineUuid; });
    if (line == content.items.cend() || !isLive(*line))
        return;
    OrderCalculation reward;
    reward.rule = LinePricing::reward(*line);
    if (reward.rule.calc_type.isEmpty())
        return;
    reward.content.items << *line;
    for (const ReceiptItemRecipeChange &change : std::as_const(content.recipe_changes))
        if (line->is_recipe_change && change.receipt_item_uuid == lineUuid)
            reward.content.recipe_changes << change;
    const OrderContent priced = mathCoreService->calculateReceipt(reward);
    mergeInto(content.items, priced.items, false);
    mergeInto(content.recipe_changes, priced.recipe_changes, false);
}

// Picks one rule for all live, non-reward lines of a position and recipe. The first line with a
// catalogue discount that is still found decides at once; otherwise typed percentages are
// averaged, and failing those the largest typed sum is used. An empty rule means there is nothing
// to spread.
DiscountRule IChangeReceiptItem::itemDiscount(const QList<ReceiptItem> &items, int menuId, int recipeId) const
{
    int count = 0;
    double percentSum = 0.0;
    int maxSum = 0;
    for (const ReceiptItem &item : items) {
        if (item.menu_id != menuId || item.recipe_id != recipeId || !isLive(item) || LinePricing::isReward(item))
            continue;
        if (item.discount_id == 0) {
            maxSum = std::max(maxSum, item.discount_base_sum);
            ++count;
            percentSum += item.discount_base_percent;
            continue;
        }
        const Discount discount = discountModel->discountById(item.discount_id);
        // A discount_id that is no longer found neither decides nor counts: the line is passed
        // over and does not enter the average below.
        if (discount.id != 0)
            return catalogueRule(discount, 0);
    }
    // Lines without a percentage still count in the divisor. Lines with 10, 20 and 0 average to
    // 10, and lines with 10 and 15 give 12.5, which the cast cuts to 12. A nonzero percentage
    // takes precedence over a typed sum.
    if (percentSum != 0.0 && count > 0)
        return applicableRule(percentRule(int(percentSum / count), 0));
    if (maxSum != 0)
        return applicableRule(sumRule(maxSum, 0));
    return {};
}

DiscountRule IChangeReceiptItem::receiptDiscount(const Order &order) const
{
    return ReceiptRule::of(order);
}

// Alters the content in place, so a caller that needs the earlier state has to copy it first, as
// applyReceiptDiscount() does.
void IChangeReceiptItem::spreadReceiptRule(OrderContent &content, const DiscountRule &rule) const
{
    ReceiptRule::spread(content, rule, *mathCoreService);
}

DiscountRule IChangeReceiptItem::catalogueRule(const Discount &discount, int isReceipt)
{
    return ReceiptRule::ofCatalogue(discount, isReceipt);
}

bool IChangeReceiptItem::isApplicable(const DiscountRule &rule)
{
    return ReceiptRule::isApplicable(rule);
}

DiscountRule IChangeReceiptItem::applicableRule(const DiscountRule &rule)
{
    return ReceiptRule::applicable(rule);
}

// Writes the order when its content differs from the stored one, which keeps empty changes out of
// the journal. The snapshot is taken out of m_stored as it is used, so a later call compares with
// a fresh read.
void IChangeReceiptItem::saveOrder(const Order &order)
{
    std::optional<Order> kept = std::exchange(m_stored.order, std::nullopt);
    const Order stored = kept ? *kept : logicService->orderLogic(order.uuid).order().result();
    const bool changed = !order.sameContent(stored);
    if (changed)
        writeAndJournal(*syncModel, order);
    // The selection is refreshed even when nothing was written; it then receives the stored order
    // rather than the equal one passed in.
    FlowSelection::refresh(env, changed ? order : stored);
}

// The loader runs just when no snapshot is left, so after recalculateOrder() the first save needs
// no further read. The receipt types match those of storedContent(), which keeps both sides
// comparable.
void IChangeReceiptItem::saveReceipts(const QList<Receipt> &receipts)
{
    const QString orderUuid = selectedOrderUuid();
    const QList<Receipt> changed = changedContent(
        receipts, takeOr(m_stored.receipts,
                         [&] { return logicService->orderLogic(orderUuid).receipts(paymentReceiptTypes()).result(); }));
    if (!changed.isEmpty())
        writeAndJournal(*syncModel, changed);
}

void IChangeReceiptItem::saveReceiptItems(const QList<ReceiptItem> &items)
{
    const QString orderUuid = selectedOrderUuid();
    const QList<ReceiptItem> changed = changedContent(
        items, takeOr(m_stored.items,
                      [&] { return logicService->orderLogic(orderUuid).items(paymentReceiptTypes()).result(); }));
    if (!changed.isEmpty())
        writeAndJournal(*syncModel, changed);
}

// Modifier rows are compared like the lines, but without a receipt type filter, as they were
// loaded.
void IChangeReceiptItem::saveRecipeChanges(const QList<ReceiptItemRecipeChange> &changes)
{
    const QString orderUuid = selectedOrderUuid();
    const QList<ReceiptItemRecipeChange> changed = changedContent(
        changes, takeOr(m_stored.changes,
                        [&] { return logicService->orderLogic(orderUuid).receiptItemRecipeChange().result(); }));
    if (!changed.isEmpty())
        writeAndJournal(*syncModel, changed);
}

// Unlike the order's rows, a keg is written without comparing it to its stored state, so callers
// should pass one that has really changed.
void IChangeReceiptItem::saveKeg(const Keg &keg)
{
    writeAndJournal(*syncModel, keg);
}

void IChangeReceiptItem::saveKegActions(const QList<KegAction> &actions)
{
    if (!actions.isEmpty())
        writeAndJournal(*syncModel, actions);
}

// Builds the record of a pour without storing it. Creation and update time come from one clock
// reading, and pourLine() gives the keg the same one.
KegAction IChangeReceiptItem::saleAction(const Keg &keg, const QString &lineUuid, double volume) const
{
    const qint64 now = VersionClock::now();
    KegAction action;
    action.setUuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
    action.setKegUuid(keg.uuid);
    action.setType(QStringLiteral("sale"));
    action.setQuantity(Keg::toMillilitre(volume));
    action.setReceiptItemUuid(lineUuid);
    action.setCreatedBy(env->user.get().id);
    action.setCreatedAt(now);
    action.setUpdatedAt(now);
    return action;
}

// The keg is changed in memory, so pouring several lines from the same object checks each against
// what the earlier ones left. The caller must save both the keg and the returned action, or the
// used volume and the actions no longer agree.
KegAction IChangeReceiptItem::pourLine(Keg &keg, const ReceiptItem &line) const
{
    if (!keg.holds(line.quantity))
        throw TextException(QObject::tr("Объем больше, чем осталось в кеге"), QString());
    KegAction action = saleAction(keg, line.uuid, line.quantity);
    keg.setUsedQuantity(keg.usedWith(line.quantity));
    keg.setUpdatedAt(action.created_at);
    return action;
}

// Undoes the pours of removed lines by marking their sale actions deleted and lowering the kegs'
// used volume. Kegs are gathered first and written once each: actions of 0.5 and 0.25 on one keg
// lower it by 0.75 in a single write. Returns whether an action was taken back, which tells the
// caller if the keg tables changed.
bool IChangeReceiptItem::giveBackPoured(const QList<ReceiptItem> &removed, qint64 now, const QString &title)
{
    QList<Keg> kegs;
    QList<KegAction> actions;
    for (const ReceiptItem &row : removed) {
        KegAction action = logicService->receiptItemLogic(row.uuid).kegAction().result();
        // Lines that were not poured have no action. One already deleted has given its volume
        // back, and counting it again would lower the keg twice.
        if (action.uuid.isEmpty() || action.deleted_at != 0)
            continue;
        auto keg = std::find_if(kegs.begin(), kegs.end(), [&](const Keg &k) { return k.uuid == action.keg_uuid; });
        if (keg == kegs.end()) {
            kegs << logicService->kegLogic(action.keg_uuid).keg().result();
            if (kegs.last().uuid.isEmpty())
                throw TextException(title, QObject::tr("Кега не найдена"));
            // Appending can move the list's storage, so the iterator is taken anew instead of
            // reusing the old end.
            keg = kegs.end() - 1;
        }
        // What the action took goes back: the actions add up to the used volume.
        keg->setUsedQuantity(keg->usedWith(-action.quantity));
        keg->setUpdatedAt(now);
        action.setDeletedAt(now);
        action.setUpdatedAt(now);
        actions << action;
    }
    for (const Keg &keg : std::as_const(kegs))
        saveKeg(keg);
    saveKegActions(actions);
    return !actions.isEmpty();
}

// Marks the receipt deleted when no live line is left in it; otherwise it returns false and
// changes nothing. `items` must already hold this run's removals. The receipt is altered in the
// caller's list, and the caller saves it.
bool IChangeReceiptItem::removeEmptyReceipt(const QString &receiptUuid, qint64 now, const QList<ReceiptItem> &items,
                                            QList<Receipt> &receipts) const
{
    for (const ReceiptItem &item : items)
        if (item.receipt_uuid == receiptUuid && isLive(item))
            return false;
    auto it = std::find_if(receipts.begin(), receipts.end(), [&](const Receipt &r) { return r.uuid == receiptUuid; });
    // The list may have been loaded for certain receipt types and not contain this receipt, so it
    // is read and appended in order to be saved with the others.
    if (it == receipts.end()) {
        receipts << logicService->receiptLogic(receiptUuid).receipt().result();
        it = receipts.end() - 1;
    }
    // A removed receipt holds no share and no rule of the order's discount.
    it->setDiscountAmount(0);
    it->setDiscountBasePercent(0);
    it->setDiscountBaseSum(0);
    it->setDeletedAt(now);
    return true;
}

// Prepares one line's modifiers to move to another. The rows keep their uuid, so storing them
// moves the modifiers instead of doubling them, and the returned total is what the live ones add
// to the target.
RecipeChangeTransfer IChangeReceiptItem::transferRecipeChanges(const ReceiptItem &target,
                                                               const ReceiptItem &source) const
{
    RecipeChangeTransfer transfer;
    const QList<ReceiptItemRecipeChange> stored =
        logicService->receiptItemLogic(source.uuid).receiptItemRecipeChanges().result();
    for (const ReceiptItemRecipeChange &storedChange : stored) {
        // Removed modifiers are passed through unchanged: still tied to the source line and left
        // out of the total.
        if (storedChange.is_removed) {
            transfer.changes << storedChange;
            continue;
        }
        ReceiptItemRecipeChange change = storedChange;
        const RecipeChangeTo option =
            logicService->recipeChangeToLogic(change.recipe_change_to_id).recipeChangeTo().result();
        const RecipeChange recipeChange =
            logicService->recipeChangeLogic(QString()).byId(option.recipe_change_id).result();
        // Priced as a new modifier of the target is: exactly, per unit of the line for a "change" group.
        const RecipeChangePrice amounts = recipeChangePrice({recipeChange.type == QLatin1String("change"), false},
                                                            change.base_price, change.quantity, target.quantity);
        change.setReceiptItemUuid(target.uuid);
        change.setPrice(moneyField(amounts.price));
        change.setTotal(moneyField(amounts.total));
        // These discount shares were worked out for the source line, so they are cleared and do
        // not follow the modifier to the target.
        change.setDiscountAmount(0);
        change.setDiscountReceiptAmount(0);
        transfer.changes << change;
        transfer.total = checkedAmountSum(transfer.total, change.total);
    }
    return transfer;
}

// Fills the modifier's option, quantity and amounts, and returns its total so the caller can add
// it to the line. Stored fields go through moneyField, while the returned value stays 64-bit for
// further sums.
qint64 IChangeReceiptItem::priceRecipeChange(ReceiptItemRecipeChange &change, int optionId, int optionPrice,
                                             double quantity, double itemQuantity) const
{
    const RecipeChangePrice amounts =
        recipeChangePrice(mathCoreService->recipeChangeFlags(optionId), optionPrice, quantity, itemQuantity);
    change.setRecipeChangeToId(optionId);
    change.setQuantity(quantity);
    change.setPrice(moneyField(amounts.price));
    change.setTotal(moneyField(amounts.total));
    // A free removal has no amount a discount could apply to, so shares left from an earlier
    // pricing are cleared.
    if (amounts.free_removal) {
        change.setDiscountAmount(0);
        change.setDiscountReceiptAmount(0);
    }
    return amounts.total;
}

// The checks go from cheap to specific: an order must be named for a peer's run, a named order
// must exist, and then the access rule decides. A local run without a selected order passes the
// first two and is judged by the last alone.
void IChangeReceiptItem::requireEditableOrder(const QString &title) const
{
    // Another terminal's run names its order: the selection here is not its own.
    if (askedByPeer())
        requireSelectedOrder(title);
    // A named order that is not stored is no order to change.
    if (!selectedOrderUuid().isEmpty() && selectedOrder().uuid.isEmpty())
        throw TextException(title, QObject::tr("Заказ не найден"));
    requireMoneyMayChange(*businessAccessService, selectedOrderUuid(), title);
}

// Removals are let through because they do not put an option on the line. For the others,
// comparing the ids catches an option that was not found, and a deleted option is refused as well.
void IChangeReceiptItem::requireCatalogueOptions(const QList<ModifierRequest> &modifiers) const
{
    for (const ModifierRequest &modifier : modifiers) {
        if (modifier.isRemoved)
            continue;
        const RecipeChangeTo option = logicService->recipeChangeToLogic(modifier.optionId).recipeChangeTo().result();
        if (option.id != modifier.optionId || option.deleted_at != 0)
            throw TextException(QCoreApplication::translate("FlowParams", "Неверные данные"),
                                QStringLiteral("recipeChangeToId"));
    }
}

void IChangeReceiptItem::requireSelectedOrder(const QString &title) const
{
    if (selectedOrderUuid().isEmpty())
        throw TextException(title, QObject::tr("Заказ не выбран"));
}

// The value lands in one of two fields, the other staying 0: percent with 10 gives percent 10 and
// sum 0, sum with 500 gives percent 0 and sum 500. The user's right is asked before the value's
// sign is judged.
DiscountRule IChangeReceiptItem::readTypedRule(int isReceipt) const
{
    const QString type = request.choice("type");
    const bool percentType = type == QLatin1String("percent");
    const int value = request.moneyOrPercent("value");
    const QString title = QObject::tr("Невозможно применить скидку!");
    if (!userAccessService->accessTo(QStringLiteral("apply_free_discount")))
        throw TextException(title, QObject::tr("Нет доступа"));
    if (value < 0)
        throw TextException(title, QObject::tr("Неверное значение скидки"));
    return {type, percentType ? value : 0, percentType ? 0 : value, isReceipt, QString()};
}

// Adds up the live lines per receipt and for the whole order, because lines that fit one by one
// can still add up to more than a stored amount holds. The results of moneyField are dropped: it
// is called for its check. Removed lines do not count.
void IChangeReceiptItem::requireStorableAmounts(const OrderContent &content)
{
    QHash<QString, qint64> receipts;
    qint64 order = 0;
    for (const ReceiptItem &item : content.items) {
        if (!isLive(item))
            continue;
        qint64 &receipt = receipts[item.receipt_uuid];
        receipt = checkedAmountSum(receipt, item.total);
        moneyField(receipt);
        order = checkedAmountSum(order, item.total);
    }
    moneyField(order);
}

// Admits a catalogue discount if it exists, its schedule passes the access check and its amounts
// are not negative.
Discount IChangeReceiptItem::admittedDiscount(int id) const
{
    const Discount discount = discountModel->discountById(id);
    // An id the catalogue does not hold names no discount: never a discount of nothing.
    if (discount.id == 0 || discount.id != id)
        throw TextException(QObject::tr("Невозможно применить скидку!"), QObject::tr("Скидка не найдена"));
    // A schedule that is empty or not valid JSON turns into an empty object, and the access check
    // then decides on that.
    const QJsonObject schedule = QJsonDocument::fromJson(discount.schedule.toLatin1()).object();
    throwIfRefused(businessAccessService->check(BusinessAccessService::ApplyReadyDiscount, schedule),
                   QObject::tr("Невозможно применить скидку!"));
    // A discount that would raise the price is no discount: refused as a typed one is.
    if (discount.percent < 0 || discount.sum < 0)
        throw TextException(QObject::tr("Невозможно применить скидку!"), QObject::tr("Неверное значение скидки"));
    return discount;
}

// Takes the discount off the parent in place and returns its modifiers, which may have changed
// with it. Nothing is stored, so the caller must save both.
QList<ReceiptItemRecipeChange> IChangeReceiptItem::releaseReward(ReceiptItem &parent) const
{
    QList<ReceiptItemRecipeChange> modifiers = recipeChangesOf({parent});
    dropLineDiscount(parent, modifiers);
    return modifiers;
}

// Lines without the is_recipe_change flag are skipped without a read, so the flag has to be right
// for their modifiers to be found.
QList<ReceiptItemRecipeChange> IChangeReceiptItem::recipeChangesOf(const QList<ReceiptItem> &items) const
{
    QList<ReceiptItemRecipeChange> changes;
    for (const ReceiptItem &item : items)
        if (item.is_recipe_change)
            changes << logicService->receiptItemLogic(item.uuid).receiptItemRecipeChanges().result();
    return changes;
}

// Covers the wider set of receipt types and leaves m_stored alone, so saves that follow it compare
// with rows read at that time.
OrderContent IChangeReceiptItem::fullContent() const
{
    const Order order = selectedOrder();
    const OrderLogic logic = logicService->orderLogic(order.uuid);
    OrderContent content;
    content.order = order;
    content.receipts = logic.receipts(ReceiptTypes::full).result();
    content.items = logic.items(ReceiptTypes::full).result();
    content.recipe_changes = logic.receiptItemRecipeChange().result();
    return content;
}

// Sets the order's discount as a whole and stores the result. The copy in `before` has to precede
// both the new id and the spread, since the comparison after them decides whether the rule gets a
// new version.
void IChangeReceiptItem::applyReceiptDiscount(const DiscountRule &rule, int discountId)
{
    requireSelectedOrder(QObject::tr("Невозможно изменить заказ!"));
    OrderContent content = fullContent();
    const Order before = content.order;
    content.order.setDiscountId(discountId);
    spreadReceiptRule(content, rule);
    // A rule typed again as it stands changes nothing; another one is a new version of the rule.
    if (OrderRule::compare(content.order, before) != 0)
        OrderRule::stamp(content.order);
    requireStorableAmounts(content);
    // The receipts repeat the order's discount id, so it is set on them after the spread and
    // before storing.
    for (Receipt &receipt : content.receipts)
        receipt.setDiscountId(discountId);
    storeContent(content);
}

// Stores a discount already worked out on some lines, after spreading the order's rule over the
// merged content. Given rows whose uuid the order does not have are not added by the merge.
void IChangeReceiptItem::storeItemDiscount(const QList<ReceiptItem> &changedItems,
                                           const QList<ReceiptItemRecipeChange> &changedChanges, bool storeMerged)
{
    OrderContent content = fullContent();
    mergeInto(content.items, changedItems, false);
    mergeInto(content.recipe_changes, changedChanges, false);

    const DiscountRule rule = receiptDiscount(content.order);
    if (!rule.calc_type.isEmpty())
        spreadReceiptRule(content, rule);
    requireStorableAmounts(content);
    // Without an order rule the other lines have not moved, so the given rows alone are stored
    // unless storeMerged asks for everything. The totals were checked on the merged content
    // beforehand, because the given rows alone would not show the full sums.
    if (rule.calc_type.isEmpty() && !storeMerged) {
        content.items = changedItems;
        content.recipe_changes = changedChanges;
    }
    storeContent(content);
}

// The order comes last because saveOrder() also refreshes the selection, which should happen once
// the lines, modifiers and receipts are written.
void IChangeReceiptItem::storeContent(const OrderContent &content)
{
    saveReceiptItems(content.items);
    if (!content.recipe_changes.isEmpty())
        saveRecipeChanges(content.recipe_changes);
    saveReceipts(content.receipts);
    saveOrder(content.order);
}
