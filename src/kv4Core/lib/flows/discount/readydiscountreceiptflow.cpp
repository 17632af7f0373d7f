#include "readydiscountreceiptflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/discount.h"
#include "flows/flowparams.h"
#include "flows/transactionalrun.h"
#include "services/mathcore/mathcoreservice.h"

KV_REGISTER_FLOW("change_discount_receipt", DiscountReceiptFlow)

DiscountReceiptFlow::DiscountReceiptFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IChangeReceiptItem(env, services, std::move(request), QStringLiteral("discount_receipt_flow"))
{
}

FlowKeys DiscountReceiptFlow::requestKeys()
{
    return orderKeys() << FlowKey::id("id", FlowKey::Need::Required);
}

QFuture<QList<QJSValue>> DiscountReceiptFlow::run()
{
    return runInTransaction(
        *syncModel, [this] { id = request.id("id"); },
        [this](FlowTransaction &transaction) {
            requireEditableOrder(QObject::tr("Невозможно изменить заказ"));
            const Discount discount = admittedDiscount(id);
            applyReceiptDiscount({discount.calc_type, discount.percent, discount.sum, 1, QString()}, id);
            transaction.commit();
            postTablesChanged(env, {QStringLiteral("receipt_item"), QStringLiteral("receipt_item_recipe_change"),
                                    QStringLiteral("receipt"), QStringLiteral("order")});
        },
        [](const AppException &e) {
            KV_FLOW_FAILURE("READYDISCOUNTRECEIPT", "DiscountReceiptFlow::run::<lambda_1>::operator ()", e);
        });
}
