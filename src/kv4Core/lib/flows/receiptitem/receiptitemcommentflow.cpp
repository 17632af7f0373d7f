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

ReceiptItemCommentFlow::ReceiptItemCommentFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("receipt_item_comment_flow"))
{
    comment = this->args.value(QLatin1String("comment")).toString();
}

QFuture<QList<QJSValue>> ReceiptItemCommentFlow::run()
{
    return runInTransaction(
        env->syncModel,
        [this] { uuids_array = FlowParams::uuids(args, "uuids_array"); },
        [this](FlowTransaction &transaction) {
            const QString title = QObject::tr("Невозможно изменить заказ!");
            throwIfRefused(businessAccessService->check(BusinessAccessService::EditOrder, QString()), title);
            if (uuids_array.isEmpty())
                throw TextException(QObject::tr("Не найдены позиции"), QString());
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            QList<ReceiptItem> items =
                linesOfOrder(*logicService, env->selectedOrder.get().uuid, uuids_array, title);
            for (ReceiptItem &item : items) {
                item.setComment(comment);
                item.setUpdatedAt(now);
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
