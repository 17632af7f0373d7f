#pragma once

#include "entities/receiptitem.h"

#include <QString>
#include <QStringList>

// Gives an item a marking code and the statuses its checks left, in the order
// RR, LM, OI, TS; a status not given stays empty (that check was not made).
inline void setMarkingChecks(ReceiptItem &item, const QString &markcode, const QStringList &statuses)
{
    item.markcode = markcode;
    item.rr_status = statuses.value(0);
    item.lmchz_status = statuses.value(1);
    item.oism_status = statuses.value(2);
    item.tspiot_status = statuses.value(3);
}
