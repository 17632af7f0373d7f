#include "freediscountreceiptflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/transactionalrun.h"

KV_REGISTER_FLOW("change_free_discount_receipt", FreeDiscountReceiptFlow)

FreeDiscountReceiptFlow::FreeDiscountReceiptFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IChangeReceiptItem(env, services, std::move(args), QStringLiteral("free_discount_receipt_flow"))
{
    type = this->args.value(QLatin1String("type")).toString();
    value = this->args.value(QLatin1String("value")).toDouble();
}

QFuture<QList<QJSValue>> FreeDiscountReceiptFlow::run()
{
    return runInTransaction(
        *syncModel,
        [this](FlowTransaction &transaction) {
            requireEditableOrder(QObject::tr("Невозможно изменить заказ"));
            requireFreeDiscount(value);
            const bool percent = type == QLatin1String("percent");
            // Percent points become hundredths (12.5 gives 1250); a sum is taken in whole minor units.
            const int hundredths = percent ? int(std::min(value * 100, double(INT_MAX))) : 0;
            const int sum = percent ? 0 : int(std::min(value, double(INT_MAX)));
            applyReceiptDiscount({type, hundredths, sum, 1, QString()}, 0);
            transaction.commit();
            postTablesChanged(env, {QStringLiteral("receipt_item"), QStringLiteral("receipt_item_recipe_change"),
                                    QStringLiteral("receipt"), QStringLiteral("order")});
        },
        [](const AppException &e) {
            KV_FLOW_FAILURE("FREEDISCOUNTRECEIPT", "FreeDiscountReceiptFlow::run::<lambda_1>::operator ()", e);
        });
}
