/*
 * Reduces a group of lines of one menu position to a target count by marking the surplus rows
 * deleted instead of erasing them. The first step of run() reads the typed values. The second
 * checks the order, lets reduce() do the work, commits, and then announces the changed tables.
 * Inside reduce() the order of steps matters: pickSurplus() chooses the rows, poured volume goes
 * back to its kegs, promotion links are released, and the collected rows go through one
 * recalculation before anything of the order is saved. m_poured carries the keg result back to
 * run() for the announcement.
 */
#include "downreceiptitemqtyflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/discount.h"
#include "entities/menu.h"
#include "flows/flowguards.h"
#include "flows/receiptitem/chosenlines.h"
#include "flows/receiptitem/promotionlinks.h"
#include "flows/flowparams.h"
#include "flows/transactionalrun.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"
#include "services/useraccess/businessaccessservice.h"
#include "shared/textexception.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <cmath>

KV_REGISTER_FLOW("down_receipt_item_qty", DownReceiptItemQtyFlow)

DownReceiptItemQtyFlow::DownReceiptItemQtyFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IChangeReceiptItem(env, services, std::move(request), QStringLiteral("down_receipt_item_qty_flow"))
{
    reason_uuid = this->request.uuid("reason_uuid");
    menu_have_discount = this->request.flag("menu_have_discount");
    is_promo = this->request.flag("is_promo");
}

FlowKeys DownReceiptItemQtyFlow::requestKeys()
{
    return orderKeys() << FlowKey::uuids("uuids_array", FlowKey::Names::Line) << FlowKey::quantity("qty")
                       << FlowKey::uuid("reason_uuid") << FlowKey::flag("menu_have_discount") << FlowKey::flag("is_promo");
}

QFuture<QList<QJSValue>> DownReceiptItemQtyFlow::run()
{
    return runInTransaction(
        *syncModel,
        [this] {
            uuids_array = request.uuids("uuids_array");
            hasQty = request.has("qty");
            qty = request.quantity("qty");
        },
        [this](FlowTransaction &transaction) {
            requireEditableOrder(QObject::tr("Невозможно изменить заказ!"));
            if (uuids_array.isEmpty())
                throw TextException(QObject::tr("Нет позиций для уменьшения"), QString());
            const bool modifiersChanged = reduce();
            transaction.commit();
            // The announcement follows the commit, so whoever rereads these tables because of it
            // finds the committed rows.
            QSet<QString> tables{QStringLiteral("receipt"), QStringLiteral("receipt_item"), QStringLiteral("order")};
            if (modifiersChanged)
                tables << QStringLiteral("receipt_item_recipe_change");
            if (m_poured)
                tables << QStringLiteral("keg") << QStringLiteral("keg_action");
            postTablesChanged(env, tables);
        },
        [](const AppException &e) {
            KV_FLOW_FAILURE("DOWNRECEIPTITEMQTY", "DownReceiptItemQtyFlow::run::<lambda_1>::operator ()", e);
        });
}

bool DownReceiptItemQtyFlow::reduce()
{
    const QString title = QObject::tr("Невозможно изменить заказ");
    // Every line of the group must be live in the order: a line already
    // written off (a press that came twice) is refused, never counted.
    const QList<ReceiptItem> rows = linesOfOrder(*logicService, selectedOrderUuid(), uuids_array, title);
    // The group's first uuid is looked up because the rows need not come back in the order
    // requested. Dereferencing the result relies on linesOfOrder having refused a group with a
    // missing line. This row stands for the group: its menu and its receipt are used below.
    const ReceiptItem first = *std::find_if(rows.cbegin(), rows.cend(), [this](const ReceiptItem &line) {
        return line.uuid == uuids_array.first();
    });
    if (logicService->menuLogic(first.menu_id).menu().result().is_bulk)
        throw TextException(title, QObject::tr("Ошибка логики приложения"));
    // Without a target every line of the group would go: a request must name it.
    if (!hasQty)
        throw TextException(title, QObject::tr("Не указано количество"));
    // Written as !(qty >= 0) so that NaN, which fails every ordered comparison, is refused along
    // with negative values. Infinity passes that test and is caught by the second one.
    if (!(qty >= 0) || !std::isfinite(qty))
        throw TextException(title, QObject::tr("Неверное количество"));
    // One clock value is shared by the removed rows, their keg actions and the receipt, so a
    // single run leaves one moment of removal.
    const qint64 now = VersionClock::now();
    QList<ReceiptItem> changed = pickSurplus(rows, now);
    m_poured = giveBackPoured(changed, now, title);
    QList<ReceiptItemRecipeChange> modifiers;
    if (menu_have_discount || is_promo)
        changed << releaseLinks(changed, now, modifiers);
    // The removed rows go in with deleted_at set, so the recalculation leaves them out of the
    // position's discount while still returning them to be saved.
    OrderContent content = recalculateOrder(changed, modifiers, first.menu_id, 0);
    // Needs the merged items: judged by the stored rows, the lines removed just now would still
    // look live and the receipt would stay.
    removeEmptyReceipt(first.receipt_uuid, now, content.items, content.receipts);
    saveOrder(content.order);
    saveReceipts(content.receipts);
    saveReceiptItems(content.items);
    if (modifiers.isEmpty())
        return false;
    saveRecipeChanges(content.recipe_changes);
    return true;
}

QList<ReceiptItem> DownReceiptItemQtyFlow::pickSurplus(const QList<ReceiptItem> &rows, qint64 now) const
{
    // A fractional target removes fewer lines, not more: 5 rows with a target of 2.5 give 2.5, cut
    // to 2, and 3 rows stay. A target above the row count makes the surplus negative, and the loop
    // returns an empty list at its first row.
    const double surplus = std::trunc(double(rows.size()) - qty);
    QList<ReceiptItem> removed;
    // Two passes over the same rows: those not in work go first, and rows in work are touched when
    // the first pass did not fill the surplus. Within a pass the order of `rows` decides.
    for (bool inWork : {false, true}) {
        for (ReceiptItem row : rows) {
            if (removed.size() >= surplus)
                return removed;
            if (row.in_work != inWork)
                continue;
            row.setWarehouseWriteoffReasonUuid(reason_uuid);
            row.setInWork(false);
            row.setDeletedAt(now);
            removed << row;
        }
    }
    return removed;
}

QList<ReceiptItem> DownReceiptItemQtyFlow::releaseLinks(const QList<ReceiptItem> &removed, qint64 now,
                                                        QList<ReceiptItemRecipeChange> &modifiers) const
{
    // Collects two kinds of links from the removed rows: the parents they point at, without
    // repeats, and the rows that themselves hold a promotion discount.
    const QMap<int, Discount> promotions = logicService->discountLogic(0).discountsPromo().result();
    QSet<QString> removedUuids;
    QList<QString> parents;
    QList<QString> holders;
    for (const ReceiptItem &row : removed) {
        removedUuids << row.uuid;
        if (!row.discount_parent_receipt_item_uuid.isEmpty() && !parents.contains(row.discount_parent_receipt_item_uuid))
            parents << row.discount_parent_receipt_item_uuid;
        if (row.discount_id > 0 && promotions.contains(row.discount_id))
            holders << row.uuid;
    }
    const ReceiptItemLogic items = logicService->receiptItemLogic(QString());
    QList<ReceiptItem> changed;
    if (!parents.isEmpty()) {
        for (ReceiptItem parent : items.listByUuids(parents).result()) {
            // A parent removed in this run (or before) stays removed: only a live one loses its reward.
            if (removedUuids.contains(parent.uuid) || parent.deleted_at != 0)
                continue;
            modifiers << releaseReward(parent);
            changed << parent;
        }
    }
    const QList<QString> &linkedTo = parents.isEmpty() ? holders : parents;
    if (linkedTo.isEmpty())
        return changed;
    // removedUuids is passed along so that rows already written off in this run can be told apart
    // from the linked rows that stay.
    changed << unlinkedCopies(items.itemsByDiscountParentUuids(linkedTo).result(), removedUuids);
    return changed;
}
