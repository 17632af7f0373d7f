#include "undodiscountreceiptflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/client.h"
#include "entities/discount.h"
#include "entities/orderrule.h"
#include "flows/receiptitem/lineamounts.h"
#include "flows/transactionalrun.h"
#include "logic/logicservice.h"
#include "logic/moneyarithmetic.h"
#include "logic/receipttypes.h"
#include "services/useraccess/businessaccessservice.h"
#include "shared/textexception.h"

#include <QDateTime>

KV_REGISTER_FLOW("undo_discount_receipt", UndoDiscountReceiptFlow)

UndoDiscountReceiptFlow::UndoDiscountReceiptFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IChangeReceiptItem(env, services, std::move(request), QStringLiteral("undo_discount_receipt_flow"))
{
    is_change_client = this->request.flag("is_change_client");
}

FlowKeys UndoDiscountReceiptFlow::requestKeys()
{
    return orderKeys() << FlowKey::flag("is_change_client");
}

QFuture<QList<QJSValue>> UndoDiscountReceiptFlow::run()
{
    return runInTransaction(
        *syncModel,
        [this](FlowTransaction &transaction) {
            requireEditableOrder(QObject::tr("Невозможно изменить заказ"));
            const AccessResult present =
                businessAccessService->check(BusinessAccessService::UndoDiscountReceipt, selectedOrderUuid());
            if (!present.allowed) {
                refuseWithoutDiscount(transaction, present.message);
                return;
            }
            undo();
            transaction.commit();
            postTablesChanged(env, {QStringLiteral("receipt_item"), QStringLiteral("receipt_item_recipe_change"),
                                    QStringLiteral("receipt"), QStringLiteral("order")});
        },
        [](const AppException &e) {
            KV_FLOW_FAILURE("UNDODISCOUNTRECEIPT", "UndoDiscountReceiptFlow::run::<lambda_1>::operator ()", e);
        });
}

void UndoDiscountReceiptFlow::undo()
{
    Order order = selectedOrder();
    const OrderLogic logic = logicService->orderLogic(order.uuid);
    QList<Receipt> receipts = logic.receipts(ReceiptTypes::full).result();
    QList<ReceiptItem> items = logic.items(ReceiptTypes::full).result();
    QList<ReceiptItemRecipeChange> collected;
    for (ReceiptItem &item : items) {
        if (item.deleted_at != 0)
            continue;
        const qsizetype firstOfItem = collected.size();
        if (item.is_recipe_change)
            collected << logicService->receiptItemLogic(item.uuid).receiptItemRecipeChanges().result();
        qint64 total = truncOfProduct(qint64(item.menu_price) + item.recipe_price, item.quantity) - item.discount_amount;
        for (qsizetype i = firstOfItem; i < collected.size(); ++i) {
            ReceiptItemRecipeChange &change = collected[i];
            if (!change.is_removed) {
                change.setTotal(moneyField(qint64(change.total) + change.discount_receipt_amount));
                change.setDiscountReceiptAmount(0);
                change.setPrice(unitPrice(change.total, change.quantity));
            }
            // The line's item discount counts the modifiers' parts of it too.
            if (!change.is_removed)
                total = checkedAmountSum(total, qint64(change.total) + change.discount_amount);
        }
        item.setDiscountReceipt(0);
        item.setPrice(unitPrice(total, item.quantity));
        item.setTotal(moneyField(total));
    }
    for (Receipt &receipt : receipts) {
        receipt.setDiscountAmount(0);
        receipt.setDiscountId(0);
        receipt.setDiscountBasePercent(0);
        receipt.setDiscountBaseSum(0);
    }
    order.setDiscountId(0);
    order.setDiscountBasePercent(0);
    order.setDiscountBaseSum(0);
    order.setDiscountTypedSum(0);
    OrderRule::stamp(order);
    OrderContent content{order, receipts, items, collected};
    for (const ReceiptItem &item : items)
        priceReward(content, item.uuid);
    requireStorableAmounts(content);
    storeContent(content);
}

void UndoDiscountReceiptFlow::refuseWithoutDiscount(FlowTransaction &transaction, const QString &reason)
{
    const Client client = logicService->clientLogic(selectedOrder().client_uuid).client().result();
    if (client.uuid.isEmpty())
        throw TextException(QObject::tr("Невозможно отменить скидку"), reason);
    const Discount discount = logicService->discountLogic(client.discount_id).discount().result();
    if (discount.type != QLatin1String("client_simple"))
        throw TextException(QObject::tr("Невозможно отменить скидку"), reason);
    if (!is_change_client)
        throw TextException(QObject::tr("Невозможно отменить скидку клиента"), reason);
    transaction.commit();
}
