#include "businessaccessservice.h"

#include "appcore/appenv.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "logic/logicservice.h"
#include "logic/receipttypes.h"

BusinessAccessService::BusinessAccessService(AppEnv *env, LogicService *logic, QObject *parent)
    : IService(parent), m_env(env), m_logic(logic)
{
}

AccessResult BusinessAccessService::check(int code, const QVariant &arg) const
{
    switch (code) {
    case OpenShift: return openShift();
    case CloseShift: return closeShift();
    case OpenPersonalShift: return openPersonalShift();
    case ClosePersonalShift: return closePersonalShift();
    case RemoveOrder: return removeOrder(arg.toString());
    case EditOrder: return editOrder(arg.toString());
    case CreateOrder: return createOrder();
    default: return refused(tr("Неизвестное действие"));
    }
}

AccessResult BusinessAccessService::openShift() const
{
    if (!m_env->terminalConfig.get().is_master)
        return refused(tr("Открывать смену можно только на главном терминале"));
    if (m_env->generalShift.get().isOpen())
        return refused(tr("Общая смена уже открыта"));
    return allowed();
}

AccessResult BusinessAccessService::closeShift() const
{
    if (!m_env->terminalConfig.get().is_master)
        return refused(tr("Закрывать смену можно только на главном терминале"));
    const ShiftLogic logic = m_logic->shiftLogicOrCurrent(QString());
    const QList<QString> withUnpaidReceipt = logic.numberOrdersWithUnpaidReceipt().result();
    QList<QString> unpaid = logic.numberUnpaidOrders().result();
    unpaid.removeIf([&withUnpaidReceipt](const QString &number) { return withUnpaidReceipt.contains(number); });
    QStringList lines;
    if (!withUnpaidReceipt.isEmpty())
        lines << QStringLiteral("Не оплачены чеки в заказах: %1").arg(withUnpaidReceipt.join(QStringLiteral(", ")));
    if (!unpaid.isEmpty())
        lines << QStringLiteral("Не закрыты заказы: %1").arg(unpaid.join(QStringLiteral(", ")));
    return lines.isEmpty() ? allowed() : refused(lines.join(QLatin1Char('\n')));
}

AccessResult BusinessAccessService::openPersonalShift() const
{
    if (!m_env->generalShift.get().isOpen())
        return refused(tr("Общая смена еще не открыта"));
    if (m_env->personalShift.get().isOpen())
        return refused(tr("Личная смена уже открыта"));
    return allowed();
}

AccessResult BusinessAccessService::closePersonalShift() const
{
    if (m_env->personalShift.get().isOpen())
        return allowed();
    return refused(tr("Личная смена еще не открыта"));
}

AccessResult BusinessAccessService::removeOrder(const QString &uuid) const
{
    if (shiftClosed())
        return refused(tr("Смена закрыта"));
    const OrderLogic logic = m_logic->orderLogic(uuid);
    const Order order = logic.order().result();
    if (order.uuid.isEmpty())
        return refused(tr("Невалидный заказ"));
    if (order.is_paid)
        return refused(tr("Заказ оплачен"));
    if (!logic.items(ReceiptTypes::full).result().isEmpty())
        return refused(tr("Сначала удалите позиции из заказа"));
    return receiptTest(order.uuid);
}

AccessResult BusinessAccessService::editOrder(const QString &uuid) const
{
    if (shiftClosed())
        return refused(tr("Смена закрыта"));
    Order order = m_env->selectedOrder.get();
    if (!uuid.isEmpty() && uuid != order.uuid)
        order = m_logic->orderLogic(uuid).order().result();
    if (order.is_paid)
        return refused(tr("Заказ оплачен"));
    return receiptTest(order.uuid);
}

AccessResult BusinessAccessService::createOrder() const
{
    const Shift shift = m_env->generalShift.get();
    if (shift.closed_at != 0)
        return refused(tr("Смена закрыта"));
    if (shift.isOpen())
        return allowed();
    return refused(tr("Общая смена еще не открыта"));
}

AccessResult BusinessAccessService::receiptTest(const QString &orderUuid) const
{
    const QList<Receipt> receipts = m_logic->orderLogic(orderUuid).receipts(paymentReceiptTypes()).result();
    for (const Receipt &receipt : receipts) {
        if (receipt.is_paid && receipt.type == ReceiptTypes::full)
            return refused(tr("Заказ частично оплачен"));
        if (!receipt.is_paid && receipt.is_printed)
            return refused(tr("В заказе чек ожидает подтверждения"));
    }
    return allowed();
}

bool BusinessAccessService::shiftClosed() const
{
    return m_env->generalShift.get().closed_at != 0;
}

AccessResult BusinessAccessService::allowed()
{
    return {QString(), true};
}

AccessResult BusinessAccessService::refused(const QString &message)
{
    return {message, false};
}
