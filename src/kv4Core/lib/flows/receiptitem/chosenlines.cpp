#include "chosenlines.h"

#include "entities/order.h"
#include "logic/logicservice.h"
#include "logic/receiptlogic.h"
#include "shared/textexception.h"

#include <QHash>
#include <QSet>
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
    QHash<QString, bool> liveReceipt;
    QSet<QString> named;
    QList<ReceiptItem> lines;
    for (const ReceiptItem &item : items) {
        auto known = liveReceipt.constFind(item.receipt_uuid);
        if (known == liveReceipt.cend()) {
            const ReceiptLogic receiptLogic = logic.receiptLogic(item.receipt_uuid);
            const Order owner = receiptLogic.order().result();
            if (orderUuid.isEmpty() || owner.uuid != orderUuid)
                throw TextException(title, QObject::tr("Позиция другого заказа"));
            known = liveReceipt.insert(item.receipt_uuid, receiptLogic.receipt().result().deleted_at == 0);
        }
        if (item.deleted_at != 0 || !known.value())
            continue;
        named << item.uuid;
        lines << item;
    }
    for (const QString &uuid : uuids)
        if (!named.contains(uuid))
            throw TextException(QObject::tr("Не найдены позиции"), QString());
    return lines;
}
