/*
 * Raises the number of pieces in a group of like lines by adding new lines of quantity 1, not by
 * changing the quantity of existing ones. raise() takes the first uuid of the request as the
 * model, strips the discounts from copies of its modifiers, and builds as many lines as are
 * missing. pourFromKegOf() then draws the new pieces from the model's keg if it has one, and the
 * order is recalculated and saved. The flag that method sets tells run() whether the keg tables
 * must be announced too.
 */
#include "upreceiptitemqtyflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/menu.h"
#include "entities/nomenclature.h"
#include "flows/receiptitem/chosenlines.h"
#include "flows/receiptitem/lineamounts.h"
#include "flows/flowparams.h"
#include "flows/transactionalrun.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"
#include "services/mathcore/linepricing.h"
#include "services/mathcore/itemprice.h"
#include "services/mathcore/mathcoreservice.h"
#include "shared/textexception.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <cmath>

KV_REGISTER_FLOW("up_receipt_item_qty", UpReceiptItemQtyFlow)

namespace {

// The most lines one request may add: a slip of the finger must not flood the order.
constexpr int MaxNewLines = 1000;

} // namespace

UpReceiptItemQtyFlow::UpReceiptItemQtyFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IChangeReceiptItem(env, services, std::move(request), QStringLiteral("up_receipt_item_qty_flow"))
{
}

FlowKeys UpReceiptItemQtyFlow::requestKeys()
{
    return orderKeys() << FlowKey::uuids("uuids_array", FlowKey::Names::Line) << FlowKey::quantity("qty");
}

QFuture<QList<QJSValue>> UpReceiptItemQtyFlow::run()
{
    return runInTransaction(
        *syncModel,
        [this] {
            uuids_array = request.uuids("uuids_array");
            // Presence is kept apart from the value, so that a missing quantity can be refused
            // with its own message in raise().
            hasQty = request.has("qty");
            qty = request.quantity("qty");
        },
        [this](FlowTransaction &transaction) {
            requireEditableOrder(QObject::tr("Невозможно изменить заказ"));
            if (uuids_array.isEmpty())
                throw TextException(QObject::tr("Нет позиций для увеличения"), QString());
            raise();
            transaction.commit();
            QSet<QString> tables{QStringLiteral("receipt_item"), QStringLiteral("receipt_item_recipe_change"),
                                 QStringLiteral("receipt"), QStringLiteral("order")};
            // Must be read after raise(), which sets the flag when a pour was recorded.
            if (m_poured)
                tables << QStringLiteral("keg") << QStringLiteral("keg_action");
            postTablesChanged(env, tables);
        },
        [](const AppException &e) {
            KV_FLOW_FAILURE("UPRECEIPTITEMQTY", "UpReceiptItemQtyFlow::run::<lambda_1>::operator ()", e);
        });
}

void UpReceiptItemQtyFlow::raise()
{
    const QString title = QObject::tr("Невозможно изменить заказ");
    // The whole group is counted below: every line of it must be live in the order.
    const QList<ReceiptItem> chosen = linesOfOrder(*logicService, selectedOrderUuid(), uuids_array, title);
    // The model is the line the request names first, wherever it stands in `chosen`. The result is
    // dereferenced unchecked, so linesOfOrder() has to have returned that line.
    const ReceiptItem first = *std::find_if(chosen.cbegin(), chosen.cend(), [this](const ReceiptItem &line) {
        return line.uuid == uuids_array.first();
    });
    const Menu menu = logicService->menuLogic(first.menu_id).menu().result();
    // Bulk positions are refused because this flow counts in whole pieces, each a line of its own.
    if (menu.is_bulk)
        throw TextException(title, QObject::tr("Ошибка логики приложения"));
    if (!hasQty)
        throw TextException(title, QObject::tr("Не указано количество"));
    // Written as a negation so that NaN, which fails every comparison, is refused together with
    // negative numbers; infinity is caught by the second test.
    if (!(qty >= 0) || !std::isfinite(qty))
        throw TextException(title, QObject::tr("Неверное количество"));
    // The cap keeps the conversion to qint64 within range, and the fraction is cut off: 3.9 counts
    // as 3.
    const qint64 target = qint64(std::trunc(std::min(qty, 1e12)));
    // The named uuids are the pieces already there: quantity 5 with 2 uuids leaves 3 to add. A
    // target at or below the present count gives zero or less, which adds no line and removes
    // none.
    const qint64 missing = target - uuids_array.size();
    if (missing > MaxNewLines)
        throw TextException(title, QObject::tr("Неверное количество"));

    const Nomenclature nomenclature = logicService->menuLogic(first.menu_id).nomenclature().result();
    // Only the recipe price is taken from this calculation; the menu price of the new lines comes
    // from the model line, so they cost what it did even if the menu has changed.
    const ItemPrice piece = mathCoreService->itemPrice(menu, nomenclature.type, first.recipe_id, 1.0, 0, false);
    QList<ReceiptItemRecipeChange> modifiers;
    qint64 modifiersTotal = 0;
    for (const ReceiptItemRecipeChange &change :
         logicService->receiptItemLogic(first.uuid).receiptItemRecipeChanges().result()) {
        if (change.deleted_at != 0)
            continue;
        // A new line takes the modifiers undiscounted: the discounts are the first line's own.
        ReceiptItemRecipeChange copy = change;
        if (!copy.is_removed) {
            // Both discount shares go back into the total: 80 with shares of 15 and 5 becomes 100.
            // The cast makes the addition 64-bit, and moneyField() narrows the result.
            copy.total = moneyField(qint64(copy.total) + copy.discount_amount + copy.discount_receipt_amount);
            copy.price = unitPrice(copy.total, copy.quantity);
        }
        copy.discount_amount = 0;
        copy.discount_receipt_amount = 0;
        modifiers << copy;
        modifiersTotal = checkedAmountSum(modifiersTotal, copy.total);
    }

    QList<ReceiptItem> lines;
    QList<ReceiptItemRecipeChange> changes;
    // `missing` can be negative here, which reserve() must not be given.
    lines.reserve(std::max<qint64>(missing, 0));
    changes.reserve(std::max<qint64>(missing, 0) * modifiers.size());
    for (qint64 i = 0; i < missing; ++i) {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const qint64 now = VersionClock::now();
        for (ReceiptItemRecipeChange change : std::as_const(modifiers)) {
            // The copy becomes a row of its own: no id, a fresh uuid and the new line as its
            // parent. These fields are assigned directly, so the whole row is marked as changed
            // before it is saved.
            change.id = 0;
            change.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            change.receipt_item_uuid = uuid;
            change.created_at = now;
            change.markAllChanged();
            changes << change;
        }
        ReceiptItem line;
        line.setUuid(uuid);
        line.setQuantity(1.0);
        line.setMenuId(first.menu_id);
        line.setNomenclatureUuid(nomenclature.uuid);
        line.setIsRecipeChange(first.is_recipe_change);
        line.setReceiptUuid(first.receipt_uuid);
        line.setComment(first.comment);
        line.setMenuPrice(first.menu_price);
        LinePricing::keepLimit(line, menu);
        line.setRecipeId(first.recipe_id);
        line.setRecipePrice(piece.recipe_price);
        // With quantity 1, total and unit price are the same amount: a menu price of 200, a recipe
        // price of 30 and modifiers worth 50 give 280. The discounts come later, in the
        // recalculation.
        const int amount = moneyField(qint64(first.menu_price) + piece.recipe_price + modifiersTotal);
        line.setTotal(amount);
        line.setPrice(amount);
        line.setStatus(QStringLiteral("pending"));
        line.setCreatedBy(env->user.get().id);
        line.setCreatedAt(now);
        lines << line;
    }

    // Runs even when no line was added: nothing is poured then, but the order is still
    // recalculated and saved.
    pourFromKegOf(first, lines, title);
    const OrderContent content = recalculateOrder(lines, changes, first.menu_id, first.recipe_id);
    saveOrder(content.order);
    saveReceiptItems(content.items);
    if (!changes.isEmpty())
        saveRecipeChanges(content.recipe_changes);
    saveReceipts(content.receipts);
}

// Lines of a drink poured from a keg pour from the same keg: each new piece
// takes its quantity from the keg, recorded by its own sale action.
void UpReceiptItemQtyFlow::pourFromKegOf(const ReceiptItem &first, const QList<ReceiptItem> &lines,
                                         const QString &title)
{
    // The model line's keg action decides for all new lines. Without a live action, or without new
    // lines, the kegs stay untouched.
    const KegAction poured = logicService->receiptItemLogic(first.uuid).kegAction().result();
    if (poured.uuid.isEmpty() || poured.deleted_at != 0 || lines.isEmpty())
        return;
    // One keg object is handed to pourLine() for every line and saved once after the loop, so
    // three new lines make three actions but a single keg write.
    Keg keg = logicService->kegLogic(poured.keg_uuid).keg().result();
    if (keg.uuid.isEmpty())
        throw TextException(title, QObject::tr("Кега не найдена"));
    QList<KegAction> actions;
    actions.reserve(lines.size());
    for (const ReceiptItem &line : lines)
        actions << pourLine(keg, line);
    saveKeg(keg);
    saveKegActions(actions);
    m_poured = true;
}
