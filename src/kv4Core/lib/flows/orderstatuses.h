#pragma once

#include <QStringList>

// The statuses an order moves through, the names a request may set: the
// delivery sequence ("created" to "given", "closed" by cancelling) and the
// packing step "packaged".
namespace OrderStatuses {
QStringList names();
} // namespace OrderStatuses
