/*
 * Applies a discount typed into the request to chosen lines of the selected order. The lines and
 * their recipe changes go to the calculation service with the rule, and what comes back is stored
 * in the same transaction. The order is checked for being editable before any line is loaded.
 */
#include "freediscountitemflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/receiptitem/chosenlines.h"
#include "flows/flowparams.h"
#include "flows/transactionalrun.h"
#include "services/mathcore/mathcoreservice.h"
#include "shared/textexception.h"

KV_REGISTER_FLOW("change_free_discount_receipt_item", FreeDiscountItemFlow)

FreeDiscountItemFlow::FreeDiscountItemFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IChangeReceiptItem(env, services, std::move(request), QStringLiteral("free_discount_item_flow"))
{
}

FlowKeys FreeDiscountItemFlow::requestKeys()
{
    return typedRuleKeys() << FlowKey::uuids("uuids_array", FlowKey::Names::Line);
}

QFuture<QList<QJSValue>> FreeDiscountItemFlow::run()
{
    return runInTransaction(
        *syncModel, [this] { uuids_array = request.uuids("uuids_array"); rule = readTypedRule(0); },
        [this](FlowTransaction &transaction) {
            if (uuids_array.isEmpty())
                throw TextException(QObject::tr("Не найдены позиции"), QString());
            const QString title = QObject::tr("Невозможно изменить заказ");
            requireEditableOrder(title);
            // This local hides the flow's own request, whose values are already in uuids_array and
            // rule.
            OrderCalculation request;
            request.content.items =
                linesOfOrder(*logicService, selectedOrderUuid(), uuids_array, title);
            // Depends on the items loaded just above, so the two steps cannot be swapped.
            request.content.recipe_changes = recipeChangesOf(request.content.items);
            request.rule = rule;
            OrderContent discounted = mathCoreService->calculateReceipt(std::move(request));
            // The rule was typed in, so the lines are stored without a reference to a discount
            // record.
            for (ReceiptItem &item : discounted.items) {
                item.setDiscountId(0);
                item.setDiscountUuid(QString());
            }
            storeItemDiscount(discounted.items, discounted.recipe_changes, false);
            transaction.commit();
            postTablesChanged(env, {QStringLiteral("receipt_item"), QStringLiteral("receipt_item_recipe_change"),
                                    QStringLiteral("receipt"), QStringLiteral("order")});
        },
        [](const AppException &e) {
            KV_FLOW_FAILURE("FREEDISCOUNTITEM", "FreeDiscountItemFlow::run::<lambda_1>::operator ()", e);
        });
}
