#include "readydiscountitemflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/discount.h"
#include "flows/receiptitem/chosenlines.h"
#include "flows/flowparams.h"
#include "flows/transactionalrun.h"
#include "services/mathcore/mathcoreservice.h"
#include "shared/textexception.h"

KV_REGISTER_FLOW("change_discount_receipt_item", ReadyDiscountItemFlow)

ReadyDiscountItemFlow::ReadyDiscountItemFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IChangeReceiptItem(env, services, std::move(request), QStringLiteral("ready_discount_item_flow"))
{
}

FlowKeys ReadyDiscountItemFlow::requestKeys()
{
    return orderKeys() << FlowKey::uuids("uuids_array", FlowKey::Names::Line) << FlowKey::id("id", FlowKey::Need::Required);
}

QFuture<QList<QJSValue>> ReadyDiscountItemFlow::run()
{
    return runInTransaction(
        *syncModel,
        [this] {
            uuids_array = request.uuids("uuids_array");
            id = request.id("id");
        },
        [this](FlowTransaction &transaction) {
            if (uuids_array.isEmpty())
                throw TextException(QObject::tr("Не найдены позиции"), QString());
            requireEditableOrder(QObject::tr("Невозможно изменить заказ"));
            const Discount discount = admittedDiscount(id);
            OrderCalculation request;
            request.content.items = linesOfOrder(*logicService, selectedOrderUuid(),
                                                 uuids_array, QObject::tr("Невозможно изменить заказ"));
            request.content.recipe_changes = recipeChangesOf(request.content.items);
            request.rule = {discount.calc_type, discount.percent, discount.sum, 0, QString()};
            OrderContent discounted = mathCoreService->calculateReceipt(std::move(request));
            for (ReceiptItem &item : discounted.items) {
                item.setDiscountId(discount.id);
                item.setDiscountUuid(discount.uuid);
            }
            storeItemDiscount(discounted.items, discounted.recipe_changes, false);
            transaction.commit();
            postTablesChanged(env, {QStringLiteral("receipt_item"), QStringLiteral("receipt_item_recipe_change"),
                                    QStringLiteral("receipt"), QStringLiteral("order")});
        },
        [](const AppException &e) {
            KV_FLOW_FAILURE("READYDISCOUNTITEM", "ReadyDiscountItemFlow::run::<lambda_1>::operator ()", e);
        });
}
