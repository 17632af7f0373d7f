/*
 * Changes a line's quantity by replacing the row: the old line is soft-deleted and, unless the new
 * quantity is 0, a new pending line takes over its data, modifiers and keg pour. `run` checks the
 * request, `change` prepares the rows in memory, and `saveContent` recalculates the order and does
 * the writing before the commit. A reduction that leaves a promotion short of counted quantity
 * also takes the discount off its reward line and unlinks the other counted lines.
 */
#include "receiptitembulkqtyflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/discount.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "flows/receiptitem/lineamounts.h"
#include "flows/receiptitem/promotionlinks.h"
#include "flows/flowparams.h"
#include "flows/transactionalrun.h"
#include "logic/logicservice.h"
#include "logic/moneyarithmetic.h"
#include "services/mathcore/linepricing.h"
#include "repos/versionclock.h"
#include "shared/textexception.h"

#include <QDateTime>
#include <QUuid>

KV_REGISTER_FLOW("change_receipt_item_bulk_qty", ReceiptItemBulkQtyFlow)

namespace {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

qint64 nowSeconds()
{
    return VersionClock::now();
}

} // namespace

ReceiptItemBulkQtyFlow::ReceiptItemBulkQtyFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IChangeReceiptItem(env, services, std::move(request), QStringLiteral("receipt_item_bulk_qty_flow"))
{
    uuid = this->request.uuid("uuid");
    reason_uuid = this->request.uuid("reason_uuid");
    is_promo = this->request.flag("is_promo");
}

FlowKeys ReceiptItemBulkQtyFlow::requestKeys()
{
    return orderKeys() << FlowKey::uuid("uuid", FlowKey::Need::Required, FlowKey::Names::Line) << FlowKey::quantity("qty")
                       << FlowKey::uuid("reason_uuid") << FlowKey::flag("is_promo");
}

QFuture<QList<QJSValue>> ReceiptItemBulkQtyFlow::run()
{
    return runInTransaction(
        *syncModel,
        [this] {
            // Keeps a missing quantity, which is refused, apart from a real 0, which deletes the
            // line without a replacement.
            hasQty = request.has("qty");
            qty = request.quantity("qty");
        },
        [this](FlowTransaction &transaction) {
            const QString title = QObject::tr("Невозможно изменить заказ");
            requireEditableOrder(title);
            if (!hasQty)
                throw TextException(title, QObject::tr("Не указано количество"));
            // Written as a negation so that NaN is refused too: it compares false with everything,
            // and `qty < 0` would let it through. Zero passes.
            if (!(qty >= 0) || !isExactQuantity(qty))
                throw TextException(title, QObject::tr("Неверное количество"));
            change();
            transaction.commit();
            QSet<QString> tables{QStringLiteral("receipt"), QStringLiteral("receipt_item"),
                                 QStringLiteral("receipt_item_recipe_change"), QStringLiteral("keg"),
                                 QStringLiteral("keg_action")};
            if (qty != 0)
                tables << QStringLiteral("order");
            // Posted after the commit, so that whoever reloads these tables finds the new rows.
            postTablesChanged(env, tables);
        },
        [](const AppException &e) {
            KV_FLOW_FAILURE("RECEIPTITEMBULKQTY", "ReceiptItemBulkQtyFlow::run::<lambda_1>::operator ()", e);
        });
}

void ReceiptItemBulkQtyFlow::change()
{
    const QString title = QObject::tr("Невозможно изменить заказ");
    const qint64 now = nowSeconds();
    ReceiptItem old = logicService->receiptItemLogic(uuid).item().result();
    if (old.uuid.isEmpty())
        throw TextException(title, QObject::tr("Позиция не найдена"));
    // The line's uuid comes from the request, while `requireEditableOrder` looked only at the
    // selected order. Without this check a line of another order could be changed under that
    // order's permission.
    const Order owner = logicService->receiptLogic(old.receipt_uuid).order().result();
    if (owner.uuid.isEmpty() || owner.uuid != selectedOrderUuid())
        throw TextException(title, QObject::tr("Позиция другого заказа"));
    if (old.deleted_at != 0)
        throw TextException(title, QObject::tr("Позиция не найдена"));
    old.setWarehouseWriteoffReasonUuid(reason_uuid);
    old.setInWork(false);
    // Only this copy is marked; the stored row stays live until `saveContent`, so queries made
    // below still return the line with its old quantity.
    old.setDeletedAt(now);

    KegAction oldAction = logicService->receiptItemLogic(old.uuid).kegAction().result();
    // A line without a sale action did not come from a keg. `keg` then keeps its empty uuid, by
    // which `saveContent` skips the keg writes.
    const bool poured = !oldAction.uuid.isEmpty();
    Keg keg;
    if (poured) {
        keg = logicService->kegLogic(oldAction.keg_uuid).keg().result();
        if (keg.uuid.isEmpty())
            throw TextException(title, QObject::tr("Кега не найдена"));
        // The old volume goes back before `pourLine` checks the new one. With 0.3 left, going from
        // 0.5 to 0.7 works because 0.8 is available by then.
        keg.setUsedQuantity(keg.usedWith(-old.quantity));
        keg.setUpdatedAt(now);
        oldAction.setDeletedAt(now);
    }

    QList<ReceiptItem> promoted;
    QList<ReceiptItemRecipeChange> released;
    // Only a reduction can bring the counted quantity below the promotion's threshold. This runs
    // while `old` still carries its link, which is cleared just below.
    if (old.quantity > qty && !old.discount_parent_receipt_item_uuid.isEmpty())
        promoted = releasePromoParent(old, qty, now, released);
    const QString link = old.discount_parent_receipt_item_uuid;
    if (!link.isEmpty())
        old.setDiscountParentReceiptItemUuid(QString());

    if (qty == 0) {
        // When the deleted line is itself a reward, the lines counted towards it would keep
        // pointing at a deleted row, so their links are cleared.
        QList<ReceiptItem> children;
        if (is_promo && old.discount_id > 0)
            children = unlinkPromoChildren(
                logicService->receiptItemLogic(QString()).itemsByDiscountParentUuids({old.uuid}).result(), old,
                ReceiptItem());
        saveContent(QList<ReceiptItem>{old} + promoted + children, old.menu_id, old.recipe_id, released, keg,
                    {oldAction});
        return;
    }

    // The replacement inherits the promotion link unless the reward has just been released. It is
    // built before pouring because the new sale action records its uuid.
    ReceiptItem line = newLine(old, promoted.isEmpty() ? link : QString(), now);
    const KegAction action = poured ? pourLine(keg, line) : KegAction();
    const RecipeChangeTransfer transfer = transferRecipeChanges(line, old);
    if (!transfer.changes.isEmpty()) {
        // `newLine` priced the line without modifiers. A total of 1200 for quantity 2 with 300 of
        // modifiers becomes 1500, and the unit price 750.
        line.setTotal(moneyField(checkedAmountSum(line.total, transfer.total)));
        line.setPrice(unitPrice(line.total, line.quantity));
    }
    // `old` goes first because `saveContent` takes the receipt from the first line.
    saveContent(QList<ReceiptItem>{old, line} + promoted, line.menu_id, line.recipe_id, transfer.changes + released,
                keg, {oldAction, action});
}

// Builds the replacement under a fresh uuid. The discount's identity and bases are copied but not
// its amount, which depends on the quantity and is left to `recalculateOrder`.
ReceiptItem ReceiptItemBulkQtyFlow::newLine(const ReceiptItem &old, const QString &promotionLink, qint64 now) const
{
    ReceiptItem line;
    line.setUuid(newUuid());
    line.setQuantity(qty);
    line.setMenuId(old.menu_id);
    line.setReceiptUuid(old.receipt_uuid);
    line.setMarkcode(old.markcode);
    line.setNomenclatureUuid(old.nomenclature_uuid);
    line.setRecipeId(old.recipe_id);
    line.setRecipePrice(old.recipe_price);
    line.setIsRecipeChange(old.is_recipe_change);
    line.setRrStatus(old.rr_status);
    line.setRrDescription(old.rr_description);
    line.setTspiotStatus(old.tspiot_status);
    line.setTspiotDescription(old.tspiot_description);
    line.setDiscountId(old.discount_id);
    line.setDiscountUuid(old.discount_uuid);
    line.setDiscountBaseSum(old.discount_base_sum);
    line.setDiscountBasePercent(old.discount_base_percent);
    line.setMenuPrice(old.menu_price);
    LinePricing::copy(line, old);
    const qint64 unit = qint64(old.menu_price) + old.recipe_price;
    line.setPrice(moneyField(unit));
    // Truncated, not rounded: a unit of 333 at quantity 0.5 gives 166.
    line.setTotal(moneyField(truncOfProduct(unit, qty)));
    line.setStatus(QStringLiteral("pending"));
    line.setInWork(false);
    line.setCreatedBy(env->user.get().id);
    line.setCreatedAt(now);
    line.setDiscountParentReceiptItemUuid(promotionLink);
    return line;
}

// Needs at least one line, the first belonging to the receipt that may have become empty. Menu and
// recipe ids tell the recalculation which menu line's discount to spread again.
void ReceiptItemBulkQtyFlow::saveContent(const QList<ReceiptItem> &lines, int menuId, int recipeId,
                                         const QList<ReceiptItemRecipeChange> &changes, const Keg &keg,
                                         const QList<KegAction> &actions)
{
    OrderContent content = recalculateOrder(lines, changes, menuId, recipeId);
    // Runs on the recalculated items, where the old line is already deleted; if no live line
    // remains, the receipt is deleted in the same save.
    removeEmptyReceipt(lines.first().receipt_uuid, nowSeconds(), content.items, content.receipts);
    saveOrder(content.order);
    saveReceipts(content.receipts);
    saveReceiptItems(content.items);
    if (!content.recipe_changes.isEmpty())
        saveRecipeChanges(content.recipe_changes);
    if (!keg.uuid.isEmpty()) {
        saveKeg(keg);
        saveKegActions(actions);
    }
}

// Returns the released reward and the other unlinked lines, or an empty list when the promotion
// stands or there is no discounted parent. `change` reads the empty list as leave to keep the
// link.
QList<ReceiptItem> ReceiptItemBulkQtyFlow::releasePromoParent(const ReceiptItem &line, double newQty, qint64 now,
                                                              QList<ReceiptItemRecipeChange> &modifiers) const
{
    QList<ReceiptItem> result;
    const QString parentUuid = line.discount_parent_receipt_item_uuid;
    if (parentUuid.isEmpty())
        return result;
    const QList<ReceiptItem> linked =
        logicService->receiptItemLogic(QString()).itemsByDiscountParentUuids({parentUuid}).result();
    double counted = 0;
    // The stored quantity of the changed line is stale, so the new one stands in. With a threshold
    // of 3, lines of 2 and 1 count 3; lowering the first to 1 gives 2 and releases the reward.
    for (const ReceiptItem &item : linked)
        counted += item.uuid == line.uuid ? newQty : item.quantity;
    ReceiptItem parent = logicService->receiptItemLogic(parentUuid).item().result();
    if (parent.uuid.isEmpty() || parent.discount_id == 0)
        return result;
    const Discount discount = logicService->discountLogic(parent.discount_id).discount().result();
    if (discount.id == 0 || counted >= discount.n_plus_one_quantity)
        return result;
    // `releaseReward` alters `parent` in place, so it must run before `parent` is added to the
    // result.
    modifiers << releaseReward(parent);
    result << parent;
    // The parent is already in the result and the caller saves `line` itself; a second copy from
    // `linked` would carry their outdated stored values.
    result << unlinkPromoChildren(linked, parent, line);
    return result;
}

QList<ReceiptItem> ReceiptItemBulkQtyFlow::unlinkPromoChildren(const QList<ReceiptItem> &lines,
                                                               const ReceiptItem &keep1, const ReceiptItem &keep2)
{
    return unlinkedCopies(lines, {keep1.uuid, keep2.uuid});
}
