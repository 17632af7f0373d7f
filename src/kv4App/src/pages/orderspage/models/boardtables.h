#pragma once

#include "appcore/appenv.h"

// The tables whose changes reload the order board's models: "order",
// "receipt" and "receipt_item".
const TableSet &boardTables();
