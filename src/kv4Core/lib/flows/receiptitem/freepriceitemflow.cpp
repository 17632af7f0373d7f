/*
 * Puts a typed unit price on chosen lines of an order and has the discounts worked out again on
 * top of it. readPrice() takes the values from the request, then the transaction checks the order,
 * the user's right and each line's menu position. repriced() builds changed copies without storing
 * them, and recalculateOrder() merges these into the order's content, which is then saved and
 * committed. A refusal at a check or in repriced() is thrown before the first save.
 */
#include "freepriceitemflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/menu.h"
#include "flows/flowparams.h"
#include "flows/receiptitem/chosenlines.h"
#include "flows/receiptitem/lineamounts.h"
#include "flows/transactionalrun.h"
#include "logic/logicservice.h"
#include "logic/moneyarithmetic.h"
#include "services/useraccess/useraccessservice.h"
#include "shared/textexception.h"

#include <QDateTime>

#include <algorithm>

KV_REGISTER_FLOW("change_free_price_item", FreePriceItemFlow)

FreePriceItemFlow::FreePriceItemFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IChangeReceiptItem(env, services, std::move(request), QStringLiteral("free_price_item_flow"))
{
}

FlowKeys FreePriceItemFlow::requestKeys()
{
    return orderKeys() << FlowKey::uuids("uuids_array", FlowKey::Names::Line)
                       << FlowKey::uuid("uuid", FlowKey::Need::Optional, FlowKey::Names::Line)
                       << FlowKey::money("value", FlowKey::Need::Required, FlowKey::Sign::Any);
}

QFuture<QList<QJSValue>> FreePriceItemFlow::run()
{
    return runInTransaction(
        *syncModel, [this] { readPrice(); },
        [this](FlowTransaction &transaction) {
            const QString editTitle = QObject::tr("Невозможно изменить заказ");
            requireEditableOrder(editTitle);
            const QString title = QObject::tr("Невозможно применить цену");
            if (!userAccessService->accessTo(QStringLiteral("apply_free_discount")))
                throw TextException(title, QObject::tr("Нет доступа"));
            if (uuids_array.isEmpty())
                throw TextException(QObject::tr("Не найдены позиции"), QString());
            const QList<ReceiptItem> lines =
                linesOfOrder(*logicService, selectedOrderUuid(), uuids_array, editTitle);
            // Every line repriced is asked, not only the one the screen names.
            for (const ReceiptItem &line : lines) {
                const Menu menu = logicService->menuLogic(line.menu_id).menu().result();
                // A position that is not found comes back with an empty uuid and is not held to
                // the zero-price rule. For positions without a free price, 0 is accepted here and
                // meets just the minimum price check in repriced().
                if (!menu.uuid.isEmpty() && menu.is_free_price && value == 0)
                    throw TextException(title, QObject::tr("Свободная цена не может быть нулевой"));
            }
            // The line the screen stands on gives the position whose rule is spread again.
            const auto standing = std::find_if(lines.cbegin(), lines.cend(), [this](const ReceiptItem &line) {
                return uuid.isEmpty() || line.uuid == uuid;
            });
            if (standing == lines.cend())
                throw TextException(QObject::tr("Не найдены позиции"), QString());
            const OrderContent content = recalculateOrder(repriced(lines), {}, standing->menu_id, standing->recipe_id);
            saveReceiptItems(content.items);
            saveReceipts(content.receipts);
            saveOrder(content.order);
            if (!content.recipe_changes.isEmpty())
                saveRecipeChanges(content.recipe_changes);
            // The commit comes after the four saves, so the new prices and the totals derived from
            // them become visible together.
            transaction.commit();
            postTablesChanged(env, {QStringLiteral("order"), QStringLiteral("receipt_item"), QStringLiteral("receipt"),
                                    QStringLiteral("receipt_item_recipe_change")});
        },
        [](const AppException &e) {
            KV_FLOW_FAILURE("FREEPRICEITEM", "FreePriceItemFlow::run::<lambda_1>::operator ()", e);
        });
}

// A negative price is refused here, which lets the later steps treat value as zero or more.
void FreePriceItemFlow::readPrice()
{
    uuids_array = request.uuids("uuids_array");
    uuid = request.uuid("uuid");
    value = request.money("value");
    if (value < 0)
        throw TextException(QObject::tr("Невозможно применить цену"), QObject::tr("Цена не может быть отрицательной"));
}

QList<ReceiptItem> FreePriceItemFlow::repriced(const QList<ReceiptItem> &lines) const
{
    QList<ReceiptItem> changed;
    for (ReceiptItem line : lines) {
        // One line below its minimum refuses the whole request, since the exception leaves before
        // any changed line is returned. A price equal to the minimum passes.
        if (line.min_price > value)
            throw TextException(QObject::tr("Невозможно применить цену"),
                                QObject::tr("Цена ниже минимальной цены маркированного товара"));
        // The line's modifiers keep their amounts on top of the typed price.
        qint64 modifiers = 0;
        // Removed modifiers stay stored with the line but add nothing to its amount, so they are
        // skipped.
        if (line.is_recipe_change)
            for (const ReceiptItemRecipeChange &change : recipeChangesOf({line}))
                if (!change.is_removed)
                    modifiers += change.total;
        const int price = value;
        // The sum is widened to 64 bits before adding, so two large int prices cannot overflow.
        // With price 1000, recipe_price 200 and quantity 1.5 the base is 1800; live modifiers of
        // 100 bring the amount to 1900.
        const qint64 base = truncOfProduct(qint64(price) + line.recipe_price, line.quantity);
        // Modifiers can carry negative totals: a base of 300 with modifiers of -500 would give
        // -200, and the line is held at 0 instead.
        const qint64 amount = std::max<qint64>(checkedAmountSum(base, modifiers), 0);
        line.setMenuPrice(price);
        // The unit price is derived back from the finished amount, so it includes the modifiers'
        // share, while the menu price set above keeps the bare typed value.
        line.setPrice(unitPrice(amount, line.quantity));
        line.setTotal(moneyField(amount));
        changed << line;
    }
    return changed;
}
