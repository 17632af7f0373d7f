#pragma once

#include "entities/shiftamount.h"
#include "flows/flowrequest.h"

#include <QFuture>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class UserAccessService;

// What the shift flows share: reading their parameters, turning a cash
// balance into amount rows, the rights check and the failure line.
namespace ShiftFlowSupport {

// A key present in the request replaces the fallback; each is declared with
// its kind (an id, a moment, a uuid), so a value of another shape has been
// refused before the flow was made.
int intParam(const FlowRequest &request, const char *key, int fallback);
std::optional<int> optionalIntParam(const FlowRequest &request, const char *key);
qint64 timeParam(const FlowRequest &request, const char *key, qint64 fallback);
QString textParam(const FlowRequest &request, const char *key, const QString &fallback);
// The cash balance key ("cash_balance_json"): an array whose object elements
// hold "amount" (money, any sign) and "legal_entity_id" (an id).
FlowKey cashBalanceKey();
QJsonArray cashBalance(const FlowRequest &request);

// The amount rows of a cash balance and their sum.
struct CashAmounts
{
    QList<ShiftAmount> rows;
    int total = 0;
};

// One row of `type` for the shift per object element of the balance, in
// order; any other element is skipped. "amount" is read by the strict money
// reader (0 when missing; null, text, a fraction or an amount beyond the
// field refused with "Неверные данные"), "legal_entity_id" by the strict id
// reader (0 when missing). It touches no database, so flows build it before their
// transaction opens. The sum is taken in 64 bits: a total that a shift
// cannot hold is refused with TextException(title, ...), never wrapped.
CashAmounts cashAmounts(const QJsonArray &balance, const QString &shiftUuid, const QString &type,
                        const QString &title);
// The rows again, each for the shift `shiftUuid`.
void belongTo(CashAmounts &amounts, const QString &shiftUuid);

// Throws TextException(title, ...) unless the signed-in user (`actorId`) holds
// the right of `action`, and, when the shift belongs to another user
// (`ownerId`), the right over other staff members' personal shifts.
void requireRights(const UserAccessService &rights, const QString &action, int actorId, int ownerId,
                   const QString &title);

// Throws TextException(title, ...) when the uuid a new or named shift would
// be written under is empty.
void requireUuid(const QString &uuid, const QString &title);

} // namespace ShiftFlowSupport
