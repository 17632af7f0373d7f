#pragma once

#include "appcore/iflow.h"
#include "entities/receiptitemrecipechange.h"
#include "services/mathcore/ordercalculation.h"

#include "shared/logmessage.h"

#include <QJsonArray>

#include <optional>

// The warning record of a failed run of a receipt-item flow, in the flow's own source file.
#define KV_FLOW_FAILURE(tag, function, e)                                                                     \
    KV_LOG(LogWarning, function, "[FLOW][" tag "] status=error msg=" << (e).text() << " desc=" << (e).description())

class AppException;
struct ModifierRequest;
class DiscountModel;
class Keg;
class KegAction;
class Discount;
class FlowTransaction;
class SyncModel;

// What moves when a line's recipe changes pass to another line: the moved
// changes (removal lines stay with the source) and the sum of their totals.
struct RecipeChangeTransfer
{
    QList<ReceiptItemRecipeChange> changes;
    qint64 total = 0;
};

// The base of the flows that change the lines and discounts of the selected
// order. Every member is called from a flow body on its pool thread, inside the
// transaction the body holds; it waits for each query and write and lets
// failures out as exceptions.
class IChangeReceiptItem : public IFlow
{
public:
    IChangeReceiptItem(AppEnv *env, const AppServices &services, FlowRequest request, QString logName);
    ~IChangeReceiptItem() override;

protected:
    // The key every flow of a line names its order by ("order_uuid"; the
    // selection here when missing); with the keys of a typed discount rule
    // ("type" "percent" or "sum", "value" a percent or a sum).
    static FlowKeys orderKeys();
    static FlowKeys typedRuleKeys();

    // The selected order's content with the given rows merged in and the line's
    // and the order's discounts spread again.
    OrderContent recalculateOrder(const QList<ReceiptItem> &items, const QList<ReceiptItemRecipeChange> &changes,
                                  int menuId, int recipeId) const;
    // Prices the reward line of that uuid in `content` (when it is a live
    // reward) under its promotion's rule, over the line and its modifiers
    // together: whatever changed it, a reward stays a reward.
    void priceReward(OrderContent &content, const QString &lineUuid) const;
    // The discount of one menu line (menu position and recipe) among the
    // items, its rewards left out.
    DiscountRule itemDiscount(const QList<ReceiptItem> &items, int menuId, int recipeId) const;
    // The discount of the order's receipts: one rule of the order's row (its
    // catalogue discount, its percent, the sum staff typed while it stands,
    // else the sum its receipts took), never read from a receipt, so a
    // receipt revived or created takes the order's rule as it stands, and
    // every terminal that holds the row spreads the same rule. Every flow
    // that spreads the receipt rule again reads it here.
    DiscountRule receiptDiscount(const Order &order) const;
    // Spreads a receipt rule over the content: the order keeps a percent as it
    // was set and, as its sum, what its receipts took; a typed sum (a sum
    // rule without a catalogue discount) stays on the order's row as typed.
    void spreadReceiptRule(OrderContent &content, const DiscountRule &rule) const;

    // The order this run works on: the environment's selection as the flows
    // committed before this one left it, taken once, at the first call (from
    // the flow body, inside its transaction), and kept for the whole run.
    QString selectedOrderUuid() const;
    // The stored row of that order, read now; a default order when it has none.
    Order selectedOrder() const;

    // Writers: each stores and journals only what differs from the stored rows
    // of the selected order. `saveOrder` also makes the order the
    // environment's selected order once the transaction is committed, unless
    // another order (or none) was selected meanwhile.
    void saveOrder(const Order &order);
    void saveReceipts(const QList<Receipt> &receipts);
    void saveReceiptItems(const QList<ReceiptItem> &items);
    void saveRecipeChanges(const QList<ReceiptItemRecipeChange> &changes);
    // Store and journal without comparing.
    void saveKeg(const Keg &keg);
    void saveKegActions(const QList<KegAction> &actions);
    // The "sale" action recording `volume` of `keg` poured into the line
    // `lineUuid`, to the millilitre, stamped now.
    KegAction saleAction(const Keg &keg, const QString &lineUuid, double volume) const;
    // Pours `line`'s quantity from `keg` (refused "Объем больше, чем осталось
    // в кеге" when the keg does not hold it) and returns its sale action.
    KegAction pourLine(Keg &keg, const ReceiptItem &line) const;
    // Gives what each of `removed` poured from a keg back to the keg and
    // deletes its sale action; stores and journals the kegs and actions.
    // Refused (title, "Кега не найдена") when a keg is gone. True when any
    // row had been poured.
    bool giveBackPoured(const QList<ReceiptItem> &removed, qint64 now, const QString &title);

    // Soft-deletes the receipt (in `receipts`, loaded there when absent) when
    // `items` holds no live line of it; true when it did.
    bool removeEmptyReceipt(const QString &receiptUuid, qint64 now, const QList<ReceiptItem> &items,
                            QList<Receipt> &receipts) const;
    RecipeChangeTransfer transferRecipeChanges(const ReceiptItem &target, const ReceiptItem &source) const;
    // Prices an added or substituted modifier: `quantity` of option
    // `optionId` at `optionPrice` on a line of `itemQuantity`; sets the
    // option, quantity, price and total (and clears the discounts of a free
    // removal) and returns the total. Refused ("Невозможно рассчитать чек")
    // when an amount does not fit its field.
    qint64 priceRecipeChange(ReceiptItemRecipeChange &change, int optionId, int optionPrice, double quantity,
                          double itemQuantity) const;

    // Shared steps of the flows.
    // Throws TextException(title, reason) when the selected order may not be changed.
    void requireEditableOrder(const QString &title) const;
    // Each modifier that adds names an option the catalogue holds (a live row
    // of `recipe_change_to`); throws TextException("Неверные данные",
    // "recipeChangeToId") otherwise. Its price comes with the request.
    void requireCatalogueOptions(const QList<ModifierRequest> &modifiers) const;
    // Throws TextException(title, "Заказ не выбран") when no order is selected.
    void requireSelectedOrder(const QString &title) const;
    // The rule of the typed discount of the parameters "type" and "value":
    // "percent" takes the value in percent (12.5 gives 1250 hundredths, above
    // 100 taken as 100); any other type a sum in whole minor units. Read before
    // the transaction opens: a value that is no number of the right shape is
    // refused with "Неверные данные"; without the user's right to free
    // discounts, or for a negative value, TextException("Невозможно применить
    // скидку!", reason).
    DiscountRule readTypedRule(int isReceipt) const;
    // Refuses the run ("Невозможно рассчитать чек") when the live lines of a
    // receipt of the content, or of the whole order, amount to more than the
    // money fields hold.
    static void requireStorableAmounts(const OrderContent &content);
    // The catalogue discount with that id (a default one when the model has
    // none); throws TextException("Невозможно применить скидку!", reason) when
    // its schedule does not admit the present moment or its percent or sum is
    // negative.
    Discount admittedDiscount(int id) const;
    // Takes the reward off `parent` (its promotion's counted lines no longer
    // suffice) and returns its modifier rows as they now are.
    QList<ReceiptItemRecipeChange> releaseReward(ReceiptItem &parent) const;
    // The live recipe changes of the lines that have any, in line order.
    QList<ReceiptItemRecipeChange> recipeChangesOf(const QList<ReceiptItem> &items) const;
    // The end of the item discount flows: merges the changed rows into the
    // order's "full" content, spreads a receipt discount again and stores.
    // Without a receipt discount it stores the changed rows, or the merged
    // order content when `storeMerged` is set.
    void storeItemDiscount(const QList<ReceiptItem> &changedItems,
                           const QList<ReceiptItemRecipeChange> &changedChanges, bool storeMerged);
    // Spreads the rule over the selected order's "full" receipts, names the
    // discount id on them and on the order, and stores what changed.
    void applyReceiptDiscount(const DiscountRule &rule, int discountId);
    // Stores a calculated content in the writers' order: items, recipe changes
    // (when any), receipts, order.
    void storeContent(const OrderContent &content);

    DiscountModel *discountModel = nullptr;
    SyncModel *syncModel = nullptr;

    // False, with one warning, when the rule's percent or sum is negative:
    // such a discount would raise the price and is not applied.
    static bool isApplicable(const DiscountRule &rule);

private:
    // The rule itself when it is applicable, else the empty rule.
    static DiscountRule applicableRule(const DiscountRule &rule);
    // The rule of a catalogue discount, through `applicableRule`.
    static DiscountRule catalogueRule(const Discount &discount, int isReceipt);
    OrderContent storedContent() const;
    OrderContent fullContent() const;

    // The stored rows `recalculateOrder` read, each kept for the first writer
    // of its table after it: nothing writes that table in between, so the
    // writer compares with them instead of reading them again.
    struct StoredRows
    {
        std::optional<QList<Receipt>> receipts;
        std::optional<QList<ReceiptItem>> items;
        std::optional<QList<ReceiptItemRecipeChange>> changes;
        std::optional<Order> order;
    };
    mutable StoredRows m_stored;
    mutable std::optional<QString> m_selectedOrderUuid;
};
