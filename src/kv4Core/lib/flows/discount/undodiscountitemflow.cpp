#include "undodiscountitemflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowguards.h"
#include "flows/receiptitem/chosenlines.h"
#include "flows/receiptitem/lineamounts.h"
#include "flows/flowparams.h"
#include "flows/transactionalrun.h"
#include "logic/logicservice.h"
#include "logic/moneyarithmetic.h"
#include "services/useraccess/businessaccessservice.h"
#include "shared/textexception.h"

#include <QDateTime>

KV_REGISTER_FLOW("undo_discount_item", UndoDiscountItemFlow)

UndoDiscountItemFlow::UndoDiscountItemFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IChangeReceiptItem(env, services, std::move(request), QStringLiteral("undo_discount_item_flow"))
{
}

FlowKeys UndoDiscountItemFlow::requestKeys()
{
    return orderKeys() << FlowKey::uuids("uuids_array", FlowKey::Names::Line);
}

QFuture<QList<QJSValue>> UndoDiscountItemFlow::run()
{
    return runInTransaction(
        *syncModel,
        [this] { uuids_array = request.uuids("uuids_array"); },
        [this](FlowTransaction &transaction) {
            const QString title = QObject::tr("Невозможно изменить заказ");
            requireEditableOrder(title);
            if (uuids_array.isEmpty())
                throw TextException(QObject::tr("Не найдены позиции"), QString());
            QList<ReceiptItem> items =
                linesOfOrder(*logicService, selectedOrderUuid(), uuids_array, title);
            throwIfRefused(businessAccessService->check(BusinessAccessService::UndoDiscountItem,
                                                        uuids_array.first()),
                           QObject::tr("Невозможно отменить скидку"));
            QList<ReceiptItemRecipeChange> collected;
            for (ReceiptItem &item : items) {
                const qsizetype firstOfItem = collected.size();
                if (item.is_recipe_change)
                    collected << logicService->receiptItemLogic(item.uuid).receiptItemRecipeChanges().result();
                qint64 total = truncOfProduct(qint64(item.recipe_price) + item.menu_price, item.quantity);
                total -= item.discount_receipt;
                for (qsizetype i = firstOfItem; i < collected.size(); ++i) {
                    ReceiptItemRecipeChange &change = collected[i];
                    if (!change.is_removed) {
                        change.setTotal(moneyField(qint64(change.total) + change.discount_amount));
                        change.setDiscountAmount(0);
                        change.setPrice(unitPrice(change.total, change.quantity));
                    }
                    total += qint64(change.total) + change.discount_receipt_amount;
                }
                item.setDiscountAmount(0);
                item.setDiscountId(0);
                item.setDiscountUuid(QString());
                item.setDiscountBasePercent(0);
                item.setDiscountBaseSum(0);
                item.setPrice(unitPrice(total, item.quantity));
                item.setTotal(moneyField(total));
            }
            storeItemDiscount(items, collected, true);
            transaction.commit();
            postTablesChanged(env, {QStringLiteral("receipt_item"), QStringLiteral("receipt_item_recipe_change"),
                                    QStringLiteral("receipt"), QStringLiteral("order")});
        },
        [](const AppException &e) {
            KV_FLOW_FAILURE("UNDODISCOUNTITEM", "UndoDiscountItemFlow::run::<lambda_1>::operator ()", e);
        });
}
