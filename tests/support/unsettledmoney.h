#pragma once

#include "services/syncdb/shared/ordermoneymerge.h"

// An order-money merge for tests that write rows of the order tables one
// table at a time and check only the merge of the rows: it joins and names
// them, and nobody settles it.
inline OrderMoneyMerge *unsettledMoney()
{
    static OrderMoneyMerge money(nullptr, nullptr);
    return &money;
}
