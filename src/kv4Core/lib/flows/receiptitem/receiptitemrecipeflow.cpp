/*
 * Replaces the modifier set of one order line with the set a request names. run() reads the
 * request, checks the order and the options, and leaves the work to change(). That matches
 * requested modifiers to stored rows by an identity key, sorts them into new, repriced, kept and
 * dropped rows, and prices the line from the sum of the live ones. The line and all its rows then
 * go through the order recalculation, and what is saved is the recalculated content. Tables are
 * announced only when change() reports that something was stored.
 */
#include "receiptitemrecipeflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/nomenclature.h"
#include "entities/recipe.h"
#include "entities/recipechangeto.h"
#include "flows/receiptitem/chosenlines.h"
#include "flows/receiptitem/lineamounts.h"
#include "flows/flowparams.h"
#include "flows/transactionalrun.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"
#include "services/mathcore/itemprice.h"
#include "shared/textexception.h"

#include <QDateTime>
#include <QSet>
#include <QUuid>

#include <cmath>

KV_REGISTER_FLOW("change_receipt_item_recipe", ReceiptItemRecipeFlow)

namespace {

// What tells modifier rows of one line apart: the removed ingredient, or the chosen option.
QString identity(const ReceiptItemRecipeChange &change)
{
    // The prefix keeps the two kinds apart: removing ingredient B from recipe row A gives "r:A|B",
    // choosing option 7 gives "o:7". Price and quantity are left out of the key, so a request for
    // another quantity still finds its stored row.
    return change.is_removed ? QStringLiteral("r:%1|%2").arg(change.removed_nomenclature_recipe_uuid,
                                                             change.removed_nomenclature_uuid)
                             : QStringLiteral("o:%1").arg(change.recipe_change_to_id);
}

} // namespace

ReceiptItemRecipeFlow::ReceiptItemRecipeFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IChangeReceiptItem(env, services, std::move(request), QStringLiteral("receipt_item_recipe_flow"))
{
}

FlowKeys ReceiptItemRecipeFlow::requestKeys()
{
    return orderKeys() << FlowKey::uuid("receipt_item_uuid", FlowKey::Need::Required, FlowKey::Names::Line)
                       << FlowKey::nested("mod_items", &ModifierRequest::check);
}

QFuture<QList<QJSValue>> ReceiptItemRecipeFlow::run()
{
    return runInTransaction(
        *syncModel,
        [this] {
            receipt_item_uuid = request.uuid("receipt_item_uuid");
            modifiers = ModifierRequest::read(request.nested("mod_items"));
        },
        [this](FlowTransaction &transaction) {
            requireEditableOrder(QObject::tr("Невозможно изменить заказ!"));
            // Comes before change(), which looks the options up by id and prices them.
            requireCatalogueOptions(modifiers);
            const bool stored = change();
            // Committed even when change() found nothing to do; in that case only the announcement
            // is skipped.
            transaction.commit();
            if (stored)
                postTablesChanged(env, {QStringLiteral("receipt_item_recipe_change"), QStringLiteral("receipt_item"),
                                        QStringLiteral("receipt"), QStringLiteral("order")});
        },
        [](const AppException &e) {
            KV_FLOW_FAILURE("RECEIPTITEMRECIPE", "ReceiptItemRecipeFlow::run::<lambda_1>::operator ()", e);
        });
}

bool ReceiptItemRecipeFlow::change()
{
    const QString title = QObject::tr("Невозможно изменить заказ!");
    const QList<ReceiptItem> chosen =
        linesOfOrder(*logicService, selectedOrderUuid(), {receipt_item_uuid}, title);
    ReceiptItem item = chosen.first();

    const QList<ReceiptItemRecipeChange> stored =
        logicService->receiptItemLogic(item.uuid).receiptItemRecipeChanges().result();
    // Filled from the last row to the first because insert() overwrites: if rows 0 and 2 share a
    // key, index 0 is the one that stays.
    QHash<QString, qsizetype> storedAt;
    for (qsizetype i = stored.size() - 1; i >= 0; --i)
        storedAt.insert(identity(stored.at(i)), i);

    const qint64 now = VersionClock::now();
    QList<ReceiptItemRecipeChange> changes;
    QSet<QString> named;
    // What all the live modifiers add to the line. It has to cover kept rows as well as new and
    // repriced ones, because the line's price is built anew from it below.
    qint64 changesTotal = 0;
    bool changed = false;
    for (const ModifierRequest &element : modifiers) {
        const double quantity = element.quantity;
        const int optionPrice = element.price;
        const double stepQuantity = element.stepQuantity;
        ReceiptItemRecipeChange wanted;
        int optionId = 0;
        if (element.isRemoved) {
            wanted.is_removed = true;
            // The request names removed ingredients by id while stored rows hold uuids, so both
            // ids are translated first; otherwise the key could not match a stored row.
            wanted.removed_nomenclature_recipe_uuid =
                logicService->recipeLogic(element.removedRecipeId).recipe().result().uuid;
            wanted.removed_nomenclature_uuid =
                logicService->nomenclatureLogic(element.removedNomenclatureId).nomenclature().result().uuid;
        } else {
            optionId = logicService->recipeChangeToLogic(element.optionId).recipeChangeTo().result().id;
            wanted.recipe_change_to_id = optionId;
        }
        const QString key = identity(wanted);
        // A modifier named twice in one request counts once, as first named.
        if (named.contains(key))
            continue;
        named.insert(key);

        const auto found = storedAt.constFind(key);
        if (found == storedAt.cend()) {
            ReceiptItemRecipeChange row;
            row.setUuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
            row.setCreatedAt(now);
            row.setDiscountAmount(0);
            row.setDiscountReceiptAmount(0);
            row.setReceiptItemUuid(item.uuid);
            row.setStepQuantity(stepQuantity);
            // A removal is a row without money: price, total and quantity are 0, and nothing is
            // added to changesTotal.
            if (wanted.is_removed) {
                row.setIsRemoved(true);
                row.setPrice(0);
                row.setTotal(0);
                row.setQuantity(0);
                row.setRecipeChangeToId(0);
                row.setBasePrice(0);
                row.setRemovedNomenclatureRecipeUuid(wanted.removed_nomenclature_recipe_uuid);
                row.setRemovedNomenclatureUuid(wanted.removed_nomenclature_uuid);
            } else {
                row.setBasePrice(optionPrice);
                changesTotal += priceRecipeChange(row, optionId, optionPrice, quantity, item.quantity);
            }
            changes << row;
            changed = true;
            continue;
        }
        // A copy of the stored row, so it keeps its uuid and is updated in place instead of being
        // replaced by a new row.
        ReceiptItemRecipeChange row = stored.at(found.value());
        // Only the quantity decides whether a stored option is repriced. Stored with quantity 1
        // and requested with 2, it is priced anew; requested with 1 again, it stays as stored,
        // even if the request carries another price.
        if (!row.is_removed && row.quantity != quantity) {
            row.setStepQuantity(stepQuantity);
            // Priced anew for its new quantity, undiscounted: the shares it
            // carried were of its old price, and the recalculation spreads the
            // line's discounts over it again.
            row.setDiscountAmount(0);
            row.setDiscountReceiptAmount(0);
            changesTotal += priceRecipeChange(row, optionId, optionPrice, quantity, item.quantity);
            changed = true;
        } else if (!row.is_removed) {
            // Priced on a scratch copy from its stored base price: the amount must enter
            // changesTotal, but the row that goes on into `changes` keeps its stored values.
            ReceiptItemRecipeChange repriced = row;
            changesTotal += priceRecipeChange(repriced, optionId, row.base_price, row.quantity, item.quantity);
        }
        changes << row;
    }

    // Stored rows the request did not name are marked with a deletion time, not erased. With
    // stored options 7 and 9 and a request for 7 alone, 9 ends up here; an empty request drops
    // every row.
    QList<ReceiptItemRecipeChange> dropped;
    for (ReceiptItemRecipeChange row : stored) {
        if (named.contains(identity(row)))
            continue;
        row.setDeletedAt(now);
        dropped << row;
        changed = true;
    }
    // Leaves before the line or the order is touched, so repeating the same request stores
    // nothing.
    if (!changed)
        return false;

    // Tested before the dropped rows join the list, so rows that are only being written off do not
    // set the flag.
    if (!changes.isEmpty())
        item.setIsRecipeChange(true);
    const PriceTotal amounts = ItemPrice(item).priceAndTotal(changesTotal);
    item.setTotal(moneyField(amounts.total));
    item.setPrice(moneyField(amounts.price));
    item.setInWork(false);
    // The dropped rows travel with the live ones so that their deletion reaches the recalculation
    // and the save. They added nothing to changesTotal.
    changes << dropped;

    // From here on only `content` counts: the recalculation may spread discounts over the line and
    // its modifiers again, so the local `item` and `changes` are not what gets saved.
    const OrderContent content = recalculateOrder({item}, changes, item.menu_id, item.recipe_id);
    saveRecipeChanges(content.recipe_changes);
    saveReceiptItems(content.items);
    saveReceipts(content.receipts);
    saveOrder(content.order);
    return true;
}
