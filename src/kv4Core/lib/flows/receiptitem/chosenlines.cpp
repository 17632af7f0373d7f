#include "chosenlines.h"

#include "entities/order.h"
#include "logic/logicservice.h"
#include "shared/textexception.h"

#include <QHash>
#include <QObject>

QList<QString> uuidList(const QJsonArray &array)
{
    QList<QString> uuids;
    uuids.reserve(array.size());
    for (const QJsonValue &value : array)
        uuids << value.toString();
    return uuids;
}

QList<ReceiptItem> linesOfOrder(const LogicService &logic, const QString &orderUuid, const QList<QString> &uuids,
                                const QString &title)
{
    const QList<ReceiptItem> items = logic.receiptItemLogic(QString()).listByUuids(uuids).result();
    QHash<QString, bool> ownReceipt;
    for (const ReceiptItem &item : items) {
        auto known = ownReceipt.constFind(item.receipt_uuid);
        if (known == ownReceipt.cend()) {
            const Order owner = logic.receiptLogic(item.receipt_uuid).order().result();
            known = ownReceipt.insert(item.receipt_uuid, !orderUuid.isEmpty() && owner.uuid == orderUuid);
        }
        if (!known.value())
            throw TextException(title, QObject::tr("Позиция другого заказа"));
    }
    return items;
}
