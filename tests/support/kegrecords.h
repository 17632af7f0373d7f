#pragma once

#include "entities/keg.h"
#include "entities/kegaction.h"
#include "flowrecords.h"

// Keg records as flow tests store them, apart from the order records so that
// a change to the keg entities rebuilds only the tests that store kegs.
namespace FlowRecords {

inline Keg keg(const QString &uuid, double usedQuantity)
{
    Keg keg;
    keg.setUuid(uuid);
    keg.setCreatedAt(Past);
    keg.setUpdatedAt(Past);
    keg.quantity = 30;
    keg.used_quantity = usedQuantity;
    return keg;
}

inline KegAction kegAction(const QString &uuid, const QString &kegUuid, const QString &itemUuid, double quantity)
{
    KegAction action;
    action.setUuid(uuid);
    action.setCreatedAt(Past);
    action.setUpdatedAt(Past);
    action.keg_uuid = kegUuid;
    action.receipt_item_uuid = itemUuid;
    action.type = QStringLiteral("sale");
    action.quantity = quantity;
    return action;
}

} // namespace FlowRecords
