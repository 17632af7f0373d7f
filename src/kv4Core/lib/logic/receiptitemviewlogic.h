#pragma once

#include "logic/receiptitemrow.h"

#include <QFuture>
#include <QList>

class AppEnv;

// The receipt items of one order as the screens list them: one row per item,
// or one per group of like items (as the terminal configuration chooses),
// each with its menu position, payment object, discounts, quantities per
// kitchen status and its modifiers.
class ReceiptItemViewLogic
{
public:
    ReceiptItemViewLogic() = default;

    // The modifiers of one receipt item; an empty uuid gives an empty array at once.
    QFuture<QJsonArray> arrayModifiers(const QString &receiptItemUuid) const;
    // The rows of the order, oldest first. The terminal and point
    // configurations are copied from `env` when the call is made, so `env` is
    // not read afterwards. A failing statement (a modifiers statement
    // included) leaves its DBException in the future.
    QFuture<QList<ReceiptItemRow>> receiptItemView(const QString &orderUuid, const AppEnv *env) const;

    // " (<column> IS NULL OR <column> = '') "
    static QString nullOrEmptyCondition(const QString &column);
    // " (<column> IS NOT NULL AND <column> != '') "
    static QString notNullOrEmptyCondition(const QString &column);

    // The two statements, the order uuid left as '%1' and the receipt filter as %2.
    static QString groupedStatement(bool orderedAggregates);
    static QString itemStatement();
    static QString modifiersStatement();
    // The filter that passes the unpaid advance receipts of an order outside
    // a shift and the full receipts of an order in a shift.
    static QString shiftFilter();
};
