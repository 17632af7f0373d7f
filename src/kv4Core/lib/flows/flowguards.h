#pragma once

#include "entities/order.h"
#include "services/useraccess/accessresult.h"

#include <QString>

class LogicService;

// Throws TextException(title, the rule's refusal) when the rule refused.
void throwIfRefused(const AccessResult &access, const QString &title);

// The stored order with this uuid (waited for on the calling thread); throws
// TextException("Заказ не найден!", "") translated in `context` when there is
// none, so that no flow goes on to write an order without uuid.
Order existingOrder(const LogicService &logic, const QString &uuid, const char *context);
