#pragma once

#include "entities/shiftamount.h"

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

// A key present in the parameters replaces the fallback. Each is read by the
// strict readers: a whole number from 0 to 2^31 - 1 (ids, numbers), whole
// seconds from 0 (dates), a JSON string (texts); anything else (null, a
// fraction, a negative or non-finite number, text for a number) is refused
// with "Неверные данные" and the key, before the transaction opens. An array
// that is not one reads as empty.
int intParam(const QJsonObject &args, const QString &key, int fallback);
std::optional<int> optionalIntParam(const QJsonObject &args, const QString &key);
qint64 timeParam(const QJsonObject &args, const QString &key, qint64 fallback);
QString textParam(const QJsonObject &args, const QString &key, const QString &fallback);
QJsonArray arrayParam(const QJsonObject &args, const QString &key);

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
