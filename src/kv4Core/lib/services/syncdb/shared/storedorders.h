#pragma once

#include "services/mathcore/ordercontent.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The stored records of the orders a settle looks at, read in a few
// statements for many orders at once (every uuid bound), on the calling
// thread's connection.
class StoredOrders
{
public:
    StoredOrders() = delete;

    struct Held
    {
        // The order's row, its live "full" receipts, the live lines of its
        // "full" receipts (of a removed one too) and the live recipe changes
        // of its live lines, each list in the order of the records' uuids.
        OrderContent content;
        // The first value any record of the order holds (its row, every
        // receipt, line and recipe change, live or not) that its field
        // cannot hold, as "table: column=value"; empty when all fit.
        QString unfit;
    };

    // The orders one statement of each table reads at most (well under
    // SQLite's limit on bound values in one statement).
    static constexpr qsizetype Batch = 500;

    // The stored orders among `orders`, by uuid; an order not stored is absent.
    static QHash<QString, Held> read(const QStringList &orders);
};
