/*
 * Answers access questions by running one rule method for each action code. A name from script is
 * first mapped to a code by `checkByName`; `check` then hands code and argument to `runRule`,
 * which converts the argument to the type the rule takes, and turns exceptions into refusals.
 * Rules read rows through the logic service and `CurrentRows`, and settings and the current user
 * through `AppEnv`. Most rules stop at the first condition that fails, so the order of tests
 * decides which text the user sees. Discount schedules and marking statuses are judged by the free
 * functions `scheduleAdmits` and `markingFailure`.
 */
#include "businessaccessservice.h"

#include "appcore/appenv.h"
#include "entities/client.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "logic/currentrows.h"
#include "logic/logicservice.h"
#include "logic/receipttypes.h"
#include "services/useraccess/discountschedule.h"
#include "services/useraccess/markingdecision.h"
#include "shared/appexception.h"
#include "shared/logmessage.h"

#include <QDateTime>
#include <QJsonObject>

#include <cmath>

namespace {

// The longest a general shift may take transactions, in seconds.
constexpr quint64 ShiftDaySeconds = 86400;

// Accepts both forms an argument may come in, a JSON object or a variant map. An invalid variant
// becomes an empty object, so the rule then works with the defaults of its keys.
QJsonObject jsonObjectOf(const QVariant &arg)
{
    if (arg.metaType() == QMetaType::fromType<QJsonObject>())
        return arg.toJsonObject();
    return QJsonObject::fromVariantMap(arg.toMap());
}

// The reverse of `jsonObjectOf`, for the rule that needs a variant map because its item list is
// read as a QVariantList.
QVariantMap mapOf(const QVariant &arg)
{
    if (arg.metaType() == QMetaType::fromType<QJsonObject>())
        return arg.toJsonObject().toVariantMap();
    return arg.toMap();
}

// The uuids of a list; an element that is not a text counts as an empty uuid.
QList<QString> uuidsOf(const QVariant &list)
{
    QList<QString> uuids;
    // The type is tested because QVariant would convert a number as well: 5 would become the text
    // "5" and be looked up as a uuid.
    for (const QVariant &element : list.toList())
        uuids << (element.metaType() == QMetaType::fromType<QString>() ? element.toString() : QString());
    return uuids;
}

// The record a client form describes; its uuid is the client being saved.
Client clientOf(const QJsonObject &form)
{
    // A key that is missing or does not hold a text gives an empty field, and `clientClash`
    // ignores an empty phone, e-mail or card number.
    Client client;
    client.uuid = form.value(QLatin1String("uuid")).toString();
    client.firstname = form.value(QLatin1String("firstName")).toString();
    client.lastname = form.value(QLatin1String("lastName")).toString();
    client.phone_number = form.value(QLatin1String("phone")).toString();
    client.email = form.value(QLatin1String("email")).toString();
    client.card_number = form.value(QLatin1String("cardNumber")).toString();
    client.date_birth = form.value(QLatin1String("bornDate")).toString();
    return client;
}

// What `stored` shares with `candidate`, one line each. An empty phone, e-mail
// or card number shares nothing: clients without a phone are common.
QString clientClash(const Client &stored, const Client &candidate)
{
    QString text;
    // Names and birth date clash only when all three are equal; namesakes born on different days
    // pass. The tests are independent, so one stored client can add several lines to the text.
    if (stored.firstname == candidate.firstname && stored.lastname == candidate.lastname &&
        stored.date_birth == candidate.date_birth)
        text += BusinessAccessService::tr("Данный клиент зарегистрирован.\n");
    if (!candidate.phone_number.isEmpty() && stored.phone_number == candidate.phone_number)
        text += BusinessAccessService::tr("Данный номер телефона занят.\n");
    // Only the e-mail is compared without regard to case; the other fields must match exactly.
    if (!candidate.email.isEmpty() && stored.email.toLower() == candidate.email.toLower())
        text += BusinessAccessService::tr("Данный email занят.\n");
    if (!candidate.card_number.isEmpty() && stored.card_number == candidate.card_number)
        text += BusinessAccessService::tr("Данный номер карты занят.\n");
    return text;
}

} // namespace

// The table holds the names that `can` and `accessTo` accept. A new action needs an enum value and
// a case in `runRule`, and an entry here as well if it is to be asked for by name.
BusinessAccessService::BusinessAccessService(AppEnv *env, LogicService *logic, QObject *parent)
    : IService(parent), m_env(env), m_logic(logic),
      m_actions{{QStringLiteral("open_shift"), OpenShift},
                {QStringLiteral("close_shift"), CloseShift},
                {QStringLiteral("create_transaction"), CreateTransaction},
                {QStringLiteral("open_personal_shift"), OpenPersonalShift},
                {QStringLiteral("close_personal_shift"), ClosePersonalShift},
                {QStringLiteral("remove_order"), RemoveOrder},
                {QStringLiteral("edit_order"), EditOrder},
                {QStringLiteral("printed_predcheck"), PrintedPredcheck},
                {QStringLiteral("edit_after_correction"), EditAfterCorrection},
                {QStringLiteral("create_order"), CreateOrder},
                {QStringLiteral("pay_order"), PayOrder},
                {QStringLiteral("undo_discount_receipt"), UndoDiscountReceipt},
                {QStringLiteral("undo_discount_item"), UndoDiscountItem},
                {QStringLiteral("need_deleted_reason_for_receipt_item"), NeedDeletedReasonForReceiptItem},
                {QStringLiteral("apply_ready_discount"), ApplyReadyDiscount}}
{
}

AccessResult BusinessAccessService::check(int code, const QVariant &arg) const
{
    // All rules run inside this block, so they can call `result()` on their queries without
    // handling failures themselves. A failed query thus counts as a refusal, never as permission.
    try {
        return runRule(code, arg);
    } catch (const AppException &e) {
        KV_LOG(LogCritical, "BusinessAccessService::check",
               "[BUSINESS_ACCESS] op=check status=error code=" << code << " msg=" << e.text()
                                                               << " desc=" << e.description());
        // The description stands in when the exception has no text, so that the user is not shown
        // a blank refusal.
        return refused(e.text().isEmpty() ? e.description() : e.text());
    } catch (const std::exception &e) {
        const QString what = QString::fromUtf8(e.what());
        KV_LOG(LogCritical, "BusinessAccessService::check",
               "[BUSINESS_ACCESS] op=check status=error code=" << code << " msg=" << what);
        return refused(what);
    }
}

void BusinessAccessService::can(QString action, QJSValue cb)
{
    const AccessResult result = checkByName(action);
    // The rule has already run at this point; a value that is not callable only skips the call.
    // The argument works like an error value: false for no objection, a text for the reason.
    if (cb.isCallable())
        cb.call({result.allowed ? QJSValue(false) : QJSValue(result.message)});
}

bool BusinessAccessService::accessTo(QString action)
{
    return checkByName(action).allowed;
}

AccessResult BusinessAccessService::checkByName(const QString &action) const
{
    const auto found = m_actions.constFind(action);
    if (found == m_actions.constEnd())
        return refused(tr("Неизвестное действие"));
    // The invalid variant reaches the rules as an empty uuid, map or object. "create_transaction",
    // for example, then sees is_fiscal false and processed_at 0, which is refused as earlier than
    // an open shift with a positive created_at.
    return check(found.value(), QVariant());
}

AccessResult BusinessAccessService::runRule(int code, const QVariant &arg) const
{
    // The code is a plain int, so values outside the enum can arrive; they end in the default
    // branch as a refusal.
    switch (code) {
    case OpenShift: return openShift();
    case CloseShift: return closeShift();
    case CreateTransaction: return createTransaction(jsonObjectOf(arg));
    case OpenPersonalShift: return openPersonalShift();
    case ClosePersonalShift: return closePersonalShift();
    case RemoveOrder: return removeOrder(arg.toString());
    case EditOrder: return editOrder(arg.toString());
    case PrintedPredcheck: return printedPredcheck(arg.toString());
    case EditAfterCorrection: return editAfterCorrection(arg.toString());
    case CreateOrder: return createOrder();
    case PayOrder: return payOrder(arg.toString());
    case ClientUnique: return clientUnique(jsonObjectOf(arg));
    case UndoDiscountReceipt: return undoDiscountReceipt(arg.toString());
    case UndoDiscountItem: return undoDiscountItem(arg.toString());
    case NeedDeletedReasonForReceiptItem: return needDeletedReason(mapOf(arg));
    case ApplyReadyDiscount: return applyReadyDiscount(jsonObjectOf(arg));
    default: return refused(tr("Неизвестное действие"));
    }
}

// Shifts, transactions and order creation.

AccessResult BusinessAccessService::openShift() const
{
    // The terminal's role is tested first, so a terminal that is not the master gets that text
    // whatever state the shift is in.
    if (!isMaster())
        return refused(tr("Открывать смену можно только на главном терминале"));
    if (CurrentRows::generalShift().isOpen())
        return refused(tr("Общая смена уже открыта"));
    return allowed();
}

AccessResult BusinessAccessService::closeShift() const
{
    if (!isMaster())
        return refused(tr("Закрывать смену можно только на главном терминале"));
    // Two lists are collected for the current general shift, and both are reported in one refusal,
    // so the cashier sees everything that is left to settle at once.
    const ShiftLogic shift = m_logic->shiftLogic(CurrentRows::generalShift().uuidValue());
    const QList<QString> unpaidReceipts = shift.numberOrdersWithUnpaidReceipt().result();
    QList<QString> unpaidOrders = shift.numberUnpaidOrders().result();
    // An order with an unpaid receipt can be in both lists; it is kept only in the first. With
    // unpaid receipts in 12 and unpaid orders 12 and 15, the text names 12 under receipts and 15
    // under orders.
    unpaidOrders.removeIf([&unpaidReceipts](const QString &number) { return unpaidReceipts.contains(number); });
    QStringList lines;
    if (!unpaidReceipts.isEmpty())
        lines << QStringLiteral("Не оплачены чеки в заказах: %1").arg(unpaidReceipts.join(QStringLiteral(", ")));
    if (!unpaidOrders.isEmpty())
        lines << QStringLiteral("Не закрыты заказы: %1").arg(unpaidOrders.join(QStringLiteral(", ")));
    if (!lines.isEmpty())
        return refused(lines.join(QLatin1Char('\n')));
    return allowed();
}

AccessResult BusinessAccessService::createTransaction(const QJsonObject &arg) const
{
    // A missing flag means a transaction that is not fiscal, and a missing time means 0.
    const bool isFiscal = arg.value(QLatin1String("is_fiscal")).toBool(false);
    const qint64 processedAt = arg.value(QLatin1String("processed_at")).toInteger(0);
    const Shift shift = CurrentRows::generalShift();
    // Only fiscal transactions are tied to the master terminal; others may run on any terminal
    // while the general shift is open.
    if (isFiscal && !isMaster())
        return refused(tr("Проводить фискальные транзакции можно только на главном терминале"));
    if (!shift.isOpen())
        return refused(tr("Общая смена еще не открыта"));
    const qint64 opened = shift.created_at;
    // This must come before the unsigned subtraction below, where an earlier time would wrap to a
    // huge distance and get the 24-hour text. A time equal to the opening passes. With a shift
    // opened at 1000, 87400 is exactly 86400 seconds later and still allowed, while 87401 is
    // refused.
    if (processedAt < opened)
        return refused(tr("Нельзя провести транзакцию раньше открытия смены"));
    // Unsigned, so the distance of any two moments fits.
    if (quint64(processedAt) - quint64(opened) > ShiftDaySeconds)
        return refused(tr("Смена превысила 24 часа. Транзакция невозможна."));
    return allowed();
}

AccessResult BusinessAccessService::openPersonalShift() const
{
    // A personal shift can start only within an open general one. The personal shift is looked up
    // by the id of the user currently set in the environment.
    if (!CurrentRows::generalShift().isOpen())
        return refused(tr("Общая смена еще не открыта"));
    if (CurrentRows::personalShift(m_env->user.get().id).isOpen())
        return refused(tr("Личная смена уже открыта"));
    return allowed();
}

AccessResult BusinessAccessService::closePersonalShift() const
{
    // The general shift is not consulted here, so a personal shift can be closed whatever state
    // the general one is in.
    if (CurrentRows::personalShift(m_env->user.get().id).isOpen())
        return allowed();
    return refused(tr("Личная смена еще не открыта"));
}

AccessResult BusinessAccessService::createOrder() const
{
    const Shift shift = CurrentRows::generalShift();
    // Three states are told apart: closed, open, and neither. Closed is tested first to give it
    // its own text; a shift that is neither falls through to "not opened yet".
    if (shift.closed_at != 0)
        return refused(tr("Смена закрыта"));
    if (shift.isOpen())
        return allowed();
    return refused(tr("Общая смена еще не открыта"));
}

// Orders, receipts and discounts.

AccessResult BusinessAccessService::removeOrder(const QString &uuid) const
{
    // This refuses only a shift with a closing time. Unlike `createOrder`, it does not demand that
    // the shift is open.
    if (generalShiftClosed())
        return refused(tr("Смена закрыта"));
    const OrderLogic logic = m_logic->orderLogic(uuid);
    const Order order = logic.order().result();
    // Removal needs an existing order, so an empty uuid in the row is refused here before its
    // other fields are judged.
    if (order.uuid.isEmpty())
        return refused(tr("Невалидный заказ"));
    if (order.is_paid)
        return refused(tr("Заказ оплачен"));
    // Only an order without items can be removed. Items are asked about after the paid flag, so a
    // paid order is reported as paid and the user is not told to delete its items first.
    if (logic.hasItems(ReceiptTypes::full).result())
        return refused(tr("Сначала удалите позиции из заказа"));
    // The order itself may be unpaid while one of its receipts is already paid or held; this last
    // test catches that.
    return receiptTest(order.uuid);
}

AccessResult BusinessAccessService::editOrder(const QString &uuid) const
{
    if (generalShiftClosed())
        return refused(tr("Смена закрыта"));
    const Order order = orderInQuestion(uuid);
    // The order's own flags come first, and the receipts are looked at only when none of them
    // refuses.
    if (order.deleted_at != 0)
        return refused(tr("Заказ удален"));
    if (order.is_closed)
        return refused(tr("Заказ закрыт"));
    if (order.is_paid)
        return refused(tr("Заказ оплачен"));
    return receiptTest(order.uuid);
}

AccessResult BusinessAccessService::printedPredcheck(const QString &uuid) const
{
    // Allowed here means that no precheck has been printed for the order yet.
    if (orderInQuestion(uuid).is_printed_predcheck)
        return refused(tr("Предчек распечатан"));
    return allowed();
}

AccessResult BusinessAccessService::editAfterCorrection(const QString &uuid) const
{
    // The logic is bound to the uuid of the row that was read rather than to the argument, so
    // without an order in question the query gets that row's uuid.
    const OrderLogic logic = m_logic->orderLogic(orderInQuestion(uuid).uuid);
    if (logic.hasUnpaidReceiptWaitingCorrection(ReceiptTypes::full).result())
        return refused(tr("В заказе чек ожидает коррекции"));
    return allowed();
}

AccessResult BusinessAccessService::undoDiscountReceipt(const QString &uuid) const
{
    // The rule is the order's: set on it, or still held by any receipt, it can
    // be undone, whatever share each receipt got of it.
    const Order order = orderInQuestion(uuid);
    // Percent and sum are tested beside the id because a discount need not have one: discount_id 0
    // with a base percent of 10 can still be undone. These fields are already loaded, so they are
    // tried before the receipts are queried.
    if (order.discount_id != 0 || order.discount_base_percent != 0 || order.discount_base_sum != 0)
        return allowed();
    // A typed sum its lines cannot take yet stands as well.
    if (order.standingTypedSum() != 0)
        return allowed();
    if (m_logic->orderLogic(order.uuid).hasReceiptDiscount(ReceiptTypes::full).result())
        return allowed();
    return refused(tr("Скидка отсутствует"));
}

AccessResult BusinessAccessService::undoDiscountItem(const QString &uuid) const
{
    const ReceiptItem item = m_logic->receiptItemLogic(uuid).item().result();
    // Tested before the amount, so that a position that was not found gets its own text and not
    // the one about a missing discount.
    if (item.uuid.isEmpty())
        return refused(tr("Невалидная позиция"));
    if (item.discount_amount != 0)
        return allowed();
    return refused(tr("Скидка отсутствует"));
}

// Allowed means that the units can be removed without giving a reason; refused means that the
// reason has to be asked for first.
AccessResult BusinessAccessService::needDeletedReason(const QVariantMap &arg) const
{
    const QList<QString> uuids = uuidsOf(arg.value(QStringLiteral("item_uuids")));
    double count = arg.value(QStringLiteral("count")).toInt();
    const QList<ReceiptItem> items = m_logic->receiptItemLogic(QString()).listByUuids(uuids).result();
    // Each row not in work covers part of the count. Removing 3 from a row of 2 not in work and a
    // row of 1 in work leaves 1, so a reason is needed; removing 2 leaves 0 and none is.
    // Truncation drops a fraction: 2 less 1.5 counts as 0. The test sits inside the loop, so an
    // empty list ends in the refusal whatever the count.
    for (const ReceiptItem &item : items) {
        // Units already sent to work need a reason; the others are taken first.
        if (!item.in_work)
            count = std::trunc(count - item.quantity);
        if (!(count > 0))
            return allowed();
    }
    return refused(tr("Позиция в работе, нужно указать причину"));
}

AccessResult BusinessAccessService::applyReadyDiscount(const QJsonObject &schedule) const
{
    // The schedule is judged at the terminal's local time. An empty object has no ranges for the
    // day and is therefore admitted.
    if (scheduleAdmits(schedule, QDateTime::currentDateTime()))
        return allowed();
    return refused(tr("Срок действия скидки истек"));
}

AccessResult BusinessAccessService::receiptTest(const QString &orderUuid) const
{
    // The last step of both `removeOrder` and `editOrder`. The query returns the receipt that
    // stands in the way, and an empty uuid means there is none; the paid flag only selects the
    // text.
    const Receipt held = m_logic->orderLogic(orderUuid).firstHeldReceipt(paymentReceiptTypes()).result();
    if (held.uuid.isEmpty())
        return allowed();
    if (held.is_paid)
        return refused(tr("Заказ частично оплачен"));
    return refused(tr("В заказе чек ожидает подтверждения"));
}

Order BusinessAccessService::orderInQuestion(const QString &uuid) const
{
    if (uuid.isEmpty())
        return Order();
    return m_logic->orderLogic(uuid).order().result();
}

// Payment and clients.

AccessResult BusinessAccessService::payOrder(const QString &uuid) const
{
    const OrderLogic logic = m_logic->orderLogic(orderInQuestion(uuid).uuid);
    // The receipts decide here, not the order's paid flag: with no unpaid payment receipt there is
    // nothing to pay.
    if (!logic.hasUnpaidReceipt(paymentReceiptTypes()).result())
        return refused(tr("Заказ уже оплачен!"));
    // Read once before the loop, so that all items of the order are judged under the same mode.
    const QString mode = m_env->pointConfig.get().check_markcode_mode;
    QStringList failures;
    for (const ReceiptItem &item : logic.checkedMarkedItems(paymentReceiptTypes()).result()) {
        const QString failure = markingFailure(item, mode);
        // Each reason is listed once. Three blocked items and one pending item give two reasons,
        // not four.
        if (!failure.isEmpty() && !failures.contains(failure))
            failures << failure;
    }
    if (failures.isEmpty())
        return allowed();
    return refused(tr("Маркировка не прошла проверку: ") + failures.join(QStringLiteral(", ")));
}

AccessResult BusinessAccessService::clientUnique(const QJsonObject &arg) const
{
    const Client candidate = clientOf(arg);
    // `lookalikes` only proposes stored clients; `clientClash` decides. The first one with a clash
    // ends the search, so the refusal describes a single stored client even if several collide.
    const QList<Client> lookalikes = m_logic->clientLogic(candidate.uuid).lookalikes(candidate).result();
    for (const Client &stored : lookalikes) {
        const QString clash = clientClash(stored, candidate);
        if (!clash.isEmpty())
            return refused(clash);
    }
    return allowed();
}

bool BusinessAccessService::isMaster() const
{
    return m_env->terminalConfig.get().is_master;
}

bool BusinessAccessService::generalShiftClosed() const
{
    // Not the opposite of `isOpen()`: a shift that is neither open nor closed gives false here
    // too.
    return CurrentRows::generalShift().closed_at != 0;
}

AccessResult BusinessAccessService::allowed()
{
    // The braces fill `AccessResult` by position, message first and flag second, so the order of
    // its fields must not change without this line and the one in `refused`.
    return {QString(), true};
}

AccessResult BusinessAccessService::refused(const QString &message)
{
    return {message, false};
}
