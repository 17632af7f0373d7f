#include "boardtables.h"

const TableSet &boardTables()
{
    static const TableSet tables{QStringLiteral("order"), QStringLiteral("receipt"), QStringLiteral("receipt_item")};
    return tables;
}
