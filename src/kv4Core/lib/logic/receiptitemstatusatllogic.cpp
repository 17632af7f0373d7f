/*
 * Looks up one kitchen-times record through the shared single-row query, with the held uuid as the
 * key.
 */
#include "receiptitemstatusatllogic.h"

#include "entities/receiptitemstatusat.h"
#include "logic/querypattern.h"

QFuture<ReceiptItemStatusAt> ReceiptItemStatusAtlLogic::itemStatusAt() const
{
    return QueryPattern::single<ReceiptItemStatusAt>(
        fillSql(QStringLiteral("SELECT * FROM 'receipt_item_status_at' WHERE uuid = '%1'"), {m_uuid}));
}
