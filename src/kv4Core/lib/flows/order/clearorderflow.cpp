#include "clearorderflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "flows/flowguards.h"
#include "flows/transactionalrun.h"
#include "flows/writeandjournal.h"
#include "logic/logicservice.h"
#include "logic/receipttypes.h"
#include "repos/versionclock.h"
#include "services/useraccess/businessaccessservice.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>

KV_REGISTER_FLOW("clear_order", ClearOrderFlow)

std::pair<QList<Keg>, QList<KegAction>> returnKegVolumes(const QList<Keg> &kegRows, const QList<KegAction> &actions,
                                                         const QSet<QString> &clearedItems, qint64 now)
{
    QList<Keg> kegs;
    QHash<QString, qsizetype> kegAt;
    for (const Keg &keg : kegRows) {
        if (!kegAt.contains(keg.uuid)) {
            kegAt.insert(keg.uuid, kegs.size());
            kegs << keg;
        }
    }
    QSet<qsizetype> changed;
    QList<KegAction> deleted;
    for (KegAction action : actions) {
        if (action.deleted_at != 0 || !clearedItems.contains(action.receipt_item_uuid))
            continue;
        const auto it = kegAt.constFind(action.keg_uuid);
        if (it != kegAt.constEnd()) {
            Keg &keg = kegs[*it];
            keg.setUsedQuantity(keg.usedWith(-action.quantity));
            keg.setUpdatedAt(now);
            changed.insert(*it);
        }
        action.setUpdatedAt(now);
        action.setDeletedAt(now);
        deleted << action;
    }
    QList<Keg> changedKegs;
    for (qsizetype i = 0; i < kegs.size(); ++i) {
        if (changed.contains(i))
            changedKegs << kegs.at(i);
    }
    return {changedKegs, deleted};
}

ClearOrderFlow::ClearOrderFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("clear_order_flow"))
{
    uuid = this->request.uuid("uuid");
    reason_uuid = this->request.uuid("reason_uuid");
}

FlowKeys ClearOrderFlow::requestKeys()
{
    return {FlowKey::uuid("uuid", FlowKey::Need::Required, FlowKey::Names::Order), FlowKey::uuid("reason_uuid")};
}

QFuture<QList<QJSValue>> ClearOrderFlow::run()
{
    return runInTransaction(
        env->syncModel, [this](FlowTransaction &transaction) { clear(transaction); },
        [](const AppException &e) {
            KV_LOG(LogWarning, "ClearOrderFlow::run::<lambda_1>::operator ()",
                   "[FLOW][CLEARORDER] status=error msg=" << e.text() << " desc=" << e.description());
        });
}

void ClearOrderFlow::clear(FlowTransaction &transaction)
{
    // An order that is not stored is none to clear: told so, nothing written.
    if (logicService->orderLogic(uuid).order().result().uuid.isEmpty())
        throw TextException(QCoreApplication::translate("ClearOrderFlow", "Заказ не найден"), QString());
    // The order being cleared is the one judged, whichever order is selected.
    throwIfRefused(businessAccessService->check(BusinessAccessService::EditOrder, uuid),
                   QCoreApplication::translate("ClearOrderFlow", "Невозможно очистить заказ"));
    const qint64 now = VersionClock::now();
    const OrderLogic orderLogic = logicService->orderLogic(uuid);
    QList<Receipt> receipts = orderLogic.receipts(paymentReceiptTypes()).result();
    QList<ReceiptItem> items = orderLogic.items(paymentReceiptTypes()).result();
    const QList<Keg> kegRows = orderLogic.kegs().result();
    const QList<KegAction> actions = orderLogic.kegActions().result();

    for (Receipt &receipt : receipts) {
        receipt.setDiscountAmount(0);
        receipt.setDeletedAt(now);
    }
    QSet<QString> clearedItems;
    for (ReceiptItem &item : items) {
        item.setDeletedAt(now);
        item.setWarehouseWriteoffReasonUuid(reason_uuid);
        if (item.in_work)
            item.setInWork(false);
        if (!item.discount_parent_receipt_item_uuid.isEmpty())
            item.setDiscountParentReceiptItemUuid(QString());
        clearedItems.insert(item.uuid);
    }
    const auto [kegs, deletedActions] = returnKegVolumes(kegRows, actions, clearedItems, now);

    if (!deletedActions.isEmpty()) {
        writeAndJournal(env->syncModel, kegs);
        writeAndJournal(env->syncModel, deletedActions);
    }
    writeAndJournal(env->syncModel, items);
    writeAndJournal(env->syncModel, receipts);
    transaction.commit();
    postTablesChanged(env, {QStringLiteral("keg"), QStringLiteral("keg_action"), QStringLiteral("receipt_item"),
                            QStringLiteral("receipt")});
}
