#pragma once

#include "appcore/appenv.h"

// The tables whose changes reload the order board's models: "order",
// "receipt" and "receipt_item".
const TableSet &boardTables();

// The tables an order card's item lines are read from and filtered by:
// "receipt" and "receipt_item". A change of "order" alone (a status moved on)
// leaves every card's lines as they are.
const TableSet &itemTables();
