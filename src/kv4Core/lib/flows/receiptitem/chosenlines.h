#pragma once

#include "entities/receiptitem.h"

#include <QJsonArray>
#include <QList>
#include <QString>

class LogicService;

// The uuids of a request's "uuids_array", in order; a non-text element gives the empty text.
QList<QString> uuidList(const QJsonArray &array);

// The stored lines with these uuids (deleted ones included, newest first;
// unknown uuids give nothing). Throws TextException(title, "Позиция другого
// заказа") when one of them belongs to another order than `orderUuid`, so a
// request cannot reach past the selected order.
QList<ReceiptItem> linesOfOrder(const LogicService &logic, const QString &orderUuid, const QList<QString> &uuids,
                                const QString &title);
