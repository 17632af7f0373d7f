#include "businessaccessservice.h"

#include "appcore/appenv.h"
#include "entities/client.h"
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
    case RemoveOrder: return removeOrder(arg.toString());
    case EditOrder: return editOrder(arg.toString());
    case CreateOrder: return createOrder();
    case ClientUnique: return clientUnique(arg.toJsonObject());
    default: return refused(tr("Неизвестное действие"));
    }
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

AccessResult BusinessAccessService::clientUnique(const QJsonObject &client) const
{
    const auto text = [&client](const char *key) { return client.value(QLatin1String(key)).toString(); };
    const QString uuid = text("uuid");
    const QString phone = text("phone");
    const QString email = text("email").toLower();
    const QString card = text("cardNumber");
    const QList<Client> stored = m_logic->clientLogic(QString()).clients().result();
    for (const Client &other : stored) {
        if (other.uuid == uuid)
            continue;
        QString lines;
        if (other.firstname == text("firstName") && other.lastname == text("lastName")
            && other.date_birth == text("bornDate"))
            lines += tr("Данный клиент зарегистрирован.\n");
        // Clients without a phone do not share one: only a given phone is compared.
        if (!phone.isEmpty() && other.phone_number == phone)
            lines += tr("Данный номер телефона занят.\n");
        if (!email.isEmpty() && other.email.toLower() == email)
            lines += tr("Данный email занят.\n");
        if (!card.isEmpty() && other.card_number == card)
            lines += tr("Данный номер карты занят.\n");
        if (!lines.isEmpty())
            return refused(lines);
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
