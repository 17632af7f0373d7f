#pragma once

#include "appcore/iflow.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemstatusat.h"

// "receipt_item_status": moves a receipt item one step along its kitchen
// statuses "pending" → "preparing" → "ready" and records the second of each
// step in its status-time record. With grouping on (the terminal setting), a
// simple article moves together with the receipt's live items of the same menu
// position and status. Every item and record is written and journalled in one
// immediate transaction, announced after the commit; no access check.
class ReceiptItemStatusFlow : public IFlow
{
public:
    ReceiptItemStatusFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    // Empty on success; [message] on failure.
    QFuture<QList<QJSValue>> run() override;

    // One status step of the item; fills `statusTime` with the record to write
    // (left empty when there is none). Into "ready" it loads the item's record.
    // False when nothing changes (an item already ready, or none).
    bool advanceStatus(ReceiptItem &item, ReceiptItemStatusAt &statusTime) const;

private:
    bool movesAlone(const ReceiptItem &item) const;
    void writeSingle(ReceiptItem item);
    void writeGroup(const ReceiptItem &target);
    void writeStatusTime(const ReceiptItemStatusAt &statusTime);

    QString uuid;
    QString receipt_uuid;
    int menu_id = 0;
};
