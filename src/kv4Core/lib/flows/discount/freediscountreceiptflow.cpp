#include "freediscountreceiptflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/transactionalrun.h"

KV_REGISTER_FLOW("change_free_discount_receipt", FreeDiscountReceiptFlow)

FreeDiscountReceiptFlow::FreeDiscountReceiptFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IChangeReceiptItem(env, services, std::move(request), QStringLiteral("free_discount_receipt_flow"))
{
}

FlowKeys FreeDiscountReceiptFlow::requestKeys()
{
    return typedRuleKeys();
}

QFuture<QList<QJSValue>> FreeDiscountReceiptFlow::run()
{
    return runInTransaction(
        *syncModel, [this] { rule = readTypedRule(1); },
        [this](FlowTransaction &transaction) {
            requireEditableOrder(QObject::tr("Невозможно изменить заказ"));
            applyReceiptDiscount(rule, 0);
            transaction.commit();
            postTablesChanged(env, {QStringLiteral("receipt_item"), QStringLiteral("receipt_item_recipe_change"),
                                    QStringLiteral("receipt"), QStringLiteral("order")});
        },
        [](const AppException &e) {
            KV_FLOW_FAILURE("FREEDISCOUNTRECEIPT", "FreeDiscountReceiptFlow::run::<lambda_1>::operator ()", e);
        });
}
