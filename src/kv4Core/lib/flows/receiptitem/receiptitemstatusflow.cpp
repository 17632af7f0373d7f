/*
 * Moves a receipt item, or a group of like items, one step along the kitchen statuses and stamps
 * the time of the step. run() loads the target and picks writeGroup or writeSingle from the
 * terminal setting and movesAlone(). Both leave the step itself to advanceStatus(), which changes
 * the item in memory and fills a status-time record, and both pass that record to
 * writeStatusTime(). An empty uuid in the record is the agreed sign that there is nothing to write
 * for it.
 */
#include "receiptitemstatusflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/kktpaymentobject.h"
#include "entities/menu.h"
#include "entities/nomenclature.h"
#include "flows/flowfailure.h"
#include "flows/transactionalrun.h"
#include "flows/writeandjournal.h"
#include "logic/logicservice.h"
#include "repos/entityrepo.h"
#include "repos/versionclock.h"
#include "shared/logmessage.h"

#include <QDateTime>
#include <QUuid>

KV_REGISTER_FLOW("receipt_item_status", ReceiptItemStatusFlow)

namespace {

const QString Pending = QStringLiteral("pending");
const QString Preparing = QStringLiteral("preparing");
const QString Ready = QStringLiteral("ready");

} // namespace

ReceiptItemStatusFlow::ReceiptItemStatusFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QString())
{
    // Read through `this` because the parameter of the same name has been moved from by now.
    uuid = this->request.uuid("uuid");
    receipt_uuid = this->request.uuid("receipt_uuid");
    menu_id = this->request.id("menu_id");
}

FlowKeys ReceiptItemStatusFlow::requestKeys()
{
    return {FlowKey::uuid("uuid", FlowKey::Need::Required, FlowKey::Names::Line),
            FlowKey::uuid("receipt_uuid", FlowKey::Need::Optional, FlowKey::Names::Receipt), FlowKey::id("menu_id")};
}

QFuture<QList<QJSValue>> ReceiptItemStatusFlow::run()
{
    return runInTransaction(
        env->syncModel,
        [this](FlowTransaction &transaction) {
            const bool grouping = env->terminalConfig.get().is_group_receipt_item;
            const ReceiptItem target = logicService->receiptItemLogic(uuid).item().result();
            // movesAlone() is asked only when grouping is on; without grouping every target takes
            // the single path.
            if (grouping && !movesAlone(target))
                writeGroup(target);
            else
                writeSingle(target);
            transaction.commit();
            postTablesChanged(env, {QStringLiteral("receipt_item"), QStringLiteral("receipt_item_status_at")});
        },
        [](const AppException &e) {
            KV_LOG(LogCritical, "ReceiptItemStatusFlow::run::<lambda_1>::operator ()",
                   "[FLOW][RECEIPTITEMSTATUS] status=error msg=" << e.text() << " desc=" << e.description());
            return failureMessage(e);
        });
}

bool ReceiptItemStatusFlow::advanceStatus(ReceiptItem &item, ReceiptItemStatusAt &statusTime) const
{
    const qint64 now = VersionClock::now();
    if (item.status == Pending) {
        item.setStatus(Preparing);
        // The new uuid does two jobs: it identifies the record and, by not being empty, tells
        // writeStatusTime() to store it.
        statusTime.setUuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
        statusTime.setReceiptItemUuid(item.uuid);
        statusTime.setCreatedBy(item.created_by);
        statusTime.setCreatedAt(now);
        statusTime.setPreparingAt(now);
    } else if (item.status == Preparing) {
        item.setStatus(Ready);
        // The record the step into "preparing" made for this item.
        statusTime = logicService->receiptItemLogic(item.uuid).itemStatusAt().result();
        // An item without a record still becomes ready. Its record then keeps an empty uuid, gets
        // no ready time and is not written.
        if (!statusTime.uuid.isEmpty())
            statusTime.setReadyAt(now);
    } else {
        // Already ready (or unknown): nothing changes, so nothing is written or journalled.
        return false;
    }
    return true;
}

bool ReceiptItemStatusFlow::movesAlone(const ReceiptItem &item) const
{
    // One reason is enough to keep an item out of a group: a bulk menu position, changed
    // modifiers, a sale specification other than "simple" (an empty one included), or payment
    // object code 31 or 33.
    const MenuLogic menu = logicService->menuLogic(item.menu_id);
    const bool bulk = menu.menu().result().is_bulk;
    const QString saleSpecification = menu.nomenclature().result().sale_specification;
    const int systemCode = menu.kktPaymentObject().result().system_code;
    return bulk || item.is_recipe_change || saleSpecification != QLatin1String("simple") || systemCode == 31
           || systemCode == 33;
}

void ReceiptItemStatusFlow::writeSingle(ReceiptItem item)
{
    ReceiptItemStatusAt statusTime;
    // An item already ready keeps its row and its journal as they are; an
    // unknown one still fails in the write.
    if (!advanceStatus(item, statusTime) && !item.uuid.isEmpty())
        return;
    EntityRepo::insertChange(item);
    // Written before the item's own insert is awaited, yet within the same transaction, so the
    // status and its time are committed together.
    writeStatusTime(statusTime);
    env->syncModel.insert(item).waitForFinished();
}

void ReceiptItemStatusFlow::writeGroup(const ReceiptItem &target)
{
    // The group is drawn from the receipt and the menu position named in the request, not from
    // those stored on the target.
    const QList<ReceiptItem> receiptItems = logicService->receiptLogic(receipt_uuid).items().result();
    // Read once before any item moves, so every item is compared with the starting status. With a
    // target in "pending" and items in "pending", "preparing" and "ready", only the pending ones
    // step on.
    const QString targetStatus = logicService->receiptItemLogic(target.uuid).item().result().status;
    QList<ReceiptItem> changed;
    for (ReceiptItem item : receiptItems) {
        if (item.menu_id != menu_id || item.status != targetStatus)
            continue;
        ReceiptItemStatusAt statusTime;
        // Each item gets its own status-time record. For a group that is already ready this skips
        // every item, and `changed` stays empty.
        if (!advanceStatus(item, statusTime))
            continue;
        writeStatusTime(statusTime);
        changed << item;
    }
    EntityRepo::insertChange(changed);
    // Each insert is waited for, so all of them have finished before run() commits.
    for (const ReceiptItem &item : std::as_const(changed))
        env->syncModel.insert(item).waitForFinished();
}

void ReceiptItemStatusFlow::writeStatusTime(const ReceiptItemStatusAt &statusTime)
{
    if (statusTime.uuid.isEmpty())
        return;
    writeAndJournal(env->syncModel, statusTime);
}
