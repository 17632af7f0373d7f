#include "changeparametersorderflow.h"

#include "flows/flowselection.h"
#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/client.h"
#include "entities/discount.h"
#include "entities/orderrule.h"
#include "entities/discountstep.h"
#include "flows/flowguards.h"
#include "flows/flowparams.h"
#include "flows/transactionalrun.h"
#include "flows/writeandjournal.h"
#include "logic/logicservice.h"
#include "logic/receipttypes.h"
#include "services/mathcore/mathcoreservice.h"
#include "shared/logmessage.h"

#include <QDateTime>

KV_REGISTER_FLOW("change_parameters_order_flow", ChangeParametersOrderFlow)

ChangeParametersOrderFlow::ChangeParametersOrderFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("order_table_flow"))
{
    order_status = this->request.text("order_status");
    comment = this->request.text("comment");
    un_pin_client = this->request.flag("un_pin_client");
    clear_comment = this->request.flag("clear_comment");
}

FlowKeys ChangeParametersOrderFlow::requestKeys()
{
    return {FlowKey::uuid("order_uuid", FlowKey::Need::Optional, FlowKey::Names::Order),
            FlowKey::uuid("client_uuid"),
            FlowKey::uuid("table_uuid"),
            FlowKey::id("user_id"),
            // A status of the back office's list of order statuses.
            FlowKey::text("order_status"),
            FlowKey::text("comment"),
            FlowKey::flag("un_pin_client"),
            FlowKey::flag("clear_comment")};
}

QFuture<QList<QJSValue>> ChangeParametersOrderFlow::run()
{
    return runInTransaction(
        env->syncModel,
        [this] {
            order_uuid = request.uuid("order_uuid");
            client_uuid = request.uuid("client_uuid");
            table_uuid = request.uuid("table_uuid");
            user_id = request.id("user_id");
        },
        [this](FlowTransaction &transaction) { change(transaction); },
        [](const AppException &e) {
            KV_LOG(LogWarning, "ChangeParametersOrderFlow::run::<lambda_1>::operator ()",
                   "[FLOW][CHANGEPARAMETERSORDER] status=error msg=" << e.text() << " desc=" << e.description());
        });
}

void ChangeParametersOrderFlow::change(FlowTransaction &transaction)
{
    // The order named, or the selection as the flows committed before this one left it.
    order_uuid = namedOrder(*env, *this, order_uuid, QObject::tr("Невозможно изменить заказ"));
    Order order = existingOrder(*logicService, order_uuid, "ChangeParametersOrderFlow");
    // Its status and its client (with the client's discount) are the order's
    // money: a paid, closed or removed order keeps them.
    if (!order_status.isEmpty() || un_pin_client || !client_uuid.isEmpty())
        requireMoneyMayChange(*businessAccessService, order.uuid, QObject::tr("Невозможно изменить заказ"));
    applySimpleParameters(order);
    bool discounted = false;
    if (!client_uuid.isEmpty()) {
        order.setClientUuid(client_uuid);
        discounted = applyClientDiscount(order);
    }
    if (un_pin_client)
        order.setClientUuid(QString());
    writeAndJournal(env->syncModel, order);
    FlowSelection::select(env, *this, order);
    transaction.commit();
    if (discounted)
        postTablesChanged(env, {QStringLiteral("receipt"), QStringLiteral("receipt_item"),
                                QStringLiteral("receipt_item_recipe_change")});
    postTablesChanged(env, {QStringLiteral("order")});
}

void ChangeParametersOrderFlow::applySimpleParameters(Order &order) const
{
    if (!order_status.isEmpty())
        order.setStatus(order_status);
    if (!table_uuid.isEmpty())
        order.setTableUuid(table_uuid);
    if (user_id != 0)
        order.setCreatedBy(user_id);
    if (!comment.isEmpty())
        order.setComment(comment);
    else if (clear_comment)
        order.setComment(QString());
}

bool ChangeParametersOrderFlow::applyClientDiscount(Order &order)
{
    const Client client = logicService->clientLogic(client_uuid).client().result();
    if (client.uuid.isEmpty())
        return false;
    const int percent = clientPercent(client.discount_id, client.total_spent);
    if (percent < 0)
        return false;
    // The client's discount changes the order's money: asked as every such change is.
    requireMoneyMayChange(*businessAccessService, order.uuid, QObject::tr("Невозможно изменить заказ"));
    const OrderLogic orderLogic = logicService->orderLogic(order.uuid);
    QList<Receipt> receipts = orderLogic.receipts(ReceiptTypes::full).result();
    for (Receipt &receipt : receipts) {
        receipt.setDiscountBasePercent(percent);
    }
    QList<ReceiptItem> items = orderLogic.items(ReceiptTypes::full).result();
    QList<ReceiptItemRecipeChange> changes = orderLogic.receiptItemRecipeChange().result();
    DiscountRule rule;
    rule.calc_type = QStringLiteral("percent");
    rule.percent = percent;
    const OrderContent result = mathCoreService->calculateReceipt(
        {{order, std::move(receipts), std::move(items), std::move(changes)}, rule});
    writeAndJournal(env->syncModel, result.items);
    if (!result.recipe_changes.isEmpty()) {
        writeAndJournal(env->syncModel, result.recipe_changes);
    }
    writeAndJournal(env->syncModel, result.receipts);
    order = result.order;
    // The client's percent is the order's receipt rule, kept even before any
    // line can take it, in place of a sum typed before.
    order.setDiscountBasePercent(percent);
    order.setDiscountBaseSum(0);
    order.setDiscountTypedSum(0);
    OrderRule::stamp(order);
    return true;
}

int ChangeParametersOrderFlow::clientPercent(int discountId, qint64 totalSpent) const
{
    const Discount discount = logicService->discountLogic(discountId).discount().result();
    if (discount.id == 0 || discount.type != QLatin1String("client_simple"))
        return -1;
    if (discount.is_steps) {
        const DiscountStep step =
            logicService->discountStepLogic(0).discountStepByAmount(discount.id, totalSpent).result();
        if (step.id != 0)
            return step.percent;
    }
    return discount.percent;
}
