#pragma once

#include "entities/order.h"
#include "services/useraccess/accessresult.h"

#include <QString>

class AppEnv;
class BusinessAccessService;
class IFlow;
class LogicService;

// Throws TextException(title, the rule's refusal) when the rule refused.
void throwIfRefused(const AccessResult &access, const QString &title);

// The stored order with this uuid (waited for on the calling thread); throws
// TextException("Заказ не найден!", "") translated in `context` when there is
// none, so that no flow goes on to write an order without uuid.
Order existingOrder(const LogicService &logic, const QString &uuid, const char *context);

// The one rule for whether the money of an order may change, asked by every
// flow that changes an amount (lines, quantities, modifiers, prices,
// rewards, discounts and their undo, a client's discount) inside its
// transaction: the shift is open and the order is neither removed, closed
// nor paid, and none of its receipts is paid or held for payment (each
// receipt a flow touches is one of them). Throws TextException(title,
// reason) otherwise, before anything is written.
void requireMoneyMayChange(const BusinessAccessService &access, const QString &orderUuid, const QString &title);

// The uuid of the order a request acts on: the one it names (`named`, read
// by the request's uuid key, which refuses a value that is not a uuid);
// when it names none, this terminal's selected order for a run of this
// terminal. Another terminal's run acts only on the order it names (the
// selection here is not its own): without one it is refused with `title`
// and "Заказ не выбран", as is a run of this terminal with nothing selected.
QString namedOrder(const AppEnv &env, const IFlow &flow, const QString &named, const QString &title);
