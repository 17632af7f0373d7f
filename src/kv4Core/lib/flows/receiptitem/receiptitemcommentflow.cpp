/*
 * Puts one comment on a chosen set of order lines. The comment is taken from the request when the
 * flow is built and the line uuids in the preparation step of run(). The transaction body then
 * names the order, checks the right to edit it, loads the lines, changes them in memory and writes
 * them together. A throw at any of these steps comes before the commit and the table announcement,
 * so neither happens.
 */
#include "receiptitemcommentflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowguards.h"
#include "flows/receiptitem/chosenlines.h"
#include "flows/receiptitem/ichangereceiptitem.h"
#include "flows/flowparams.h"
#include "flows/transactionalrun.h"
#include "flows/writeandjournal.h"
#include "services/useraccess/businessaccessservice.h"
#include "shared/textexception.h"

#include <QDateTime>

KV_REGISTER_FLOW("change_receipt_item_comment", ReceiptItemCommentFlow)

ReceiptItemCommentFlow::ReceiptItemCommentFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("receipt_item_comment_flow"))
{
    // The member is meant here: the constructor's own `request` was already moved into the base
    // class.
    comment = this->request.text("comment");
}

FlowKeys ReceiptItemCommentFlow::requestKeys()
{
    return {FlowKey::uuid("order_uuid", FlowKey::Need::Optional, FlowKey::Names::Order),
            FlowKey::uuids("uuids_array", FlowKey::Names::Line), FlowKey::text("comment")};
}

QFuture<QList<QJSValue>> ReceiptItemCommentFlow::run()
{
    return runInTransaction(
        env->syncModel,
        [this] { uuids_array = request.uuids("uuids_array"); },
        [this](FlowTransaction &transaction) {
            const QString title = QObject::tr("Невозможно изменить заказ!");
            const QString orderUuid = namedOrder(*env, *this, request.uuid("order_uuid"), title);
            // Checked before any line is loaded, against the order that namedOrder settled on,
            // since the request may leave order_uuid out.
            throwIfRefused(businessAccessService->check(BusinessAccessService::EditOrder, orderUuid), title);
            if (uuids_array.isEmpty())
                throw TextException(QObject::tr("Не найдены позиции"), QString());
            QList<ReceiptItem> items =
                linesOfOrder(*logicService, orderUuid, uuids_array, title);
            for (ReceiptItem &item : items) {
                item.setComment(comment);
            }
            if (!items.isEmpty())
                writeAndJournal(env->syncModel, items);
            transaction.commit();
            postTablesChanged(env, {QStringLiteral("receipt_item")});
        },
        [](const AppException &e) {
            KV_FLOW_FAILURE("RECEIPTITEMCOMMENT", "ReceiptItemCommentFlow::run::<lambda_1>::operator ()", e);
        });
}
