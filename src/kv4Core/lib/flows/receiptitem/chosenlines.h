#pragma once

#include "entities/receiptitem.h"

#include <QJsonArray>
#include <QList>
#include <QString>

class LogicService;

// The uuids of a request's "uuids_array", in order; a non-text element gives the empty text.
QList<QString> uuidList(const QJsonArray &array);

// The stored lines with these uuids, newest first. Every uuid must name a
// live line of a live receipt of the order `orderUuid`: a line of another
// order is refused TextException(title, "Позиция другого заказа"), so a
// request cannot reach past the selected order; an unknown uuid, a removed
// line or a line of a removed receipt TextException("Не найдены позиции"),
// so a request never answers "ok" over lines it did not change.
QList<ReceiptItem> linesOfOrder(const LogicService &logic, const QString &orderUuid, const QList<QString> &uuids,
                                const QString &title);
