/*
 * Builds each table set once, on first call, and returns references that stay valid afterwards.
 */
#include "boardtables.h"

const TableSet &boardTables()
{
    static const TableSet tables{QStringLiteral("order"), QStringLiteral("receipt"), QStringLiteral("receipt_item")};
    return tables;
}

const TableSet &itemTables()
{
    static const TableSet tables{QStringLiteral("receipt"), QStringLiteral("receipt_item")};
    return tables;
}
