#include "shiftflowsupport.h"

#include "flows/flowparams.h"
#include "repos/versionclock.h"
#include "services/useraccess/useraccessservice.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

#include <limits>

namespace ShiftFlowSupport {

namespace {

bool fitsInt(qint64 value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

QString shiftFlowTr(const char *text)
{
    return QCoreApplication::translate("ShiftFlowSupport", text);
}

} // namespace

int intParam(const FlowRequest &request, const char *key, int fallback)
{
    return optionalIntParam(request, key).value_or(fallback);
}

std::optional<int> optionalIntParam(const FlowRequest &request, const char *key)
{
    if (!request.has(key))
        return std::nullopt;
    return request.id(key);
}

qint64 timeParam(const FlowRequest &request, const char *key, qint64 fallback)
{
    return request.has(key) ? request.moment(key) : fallback;
}

QString textParam(const FlowRequest &request, const char *key, const QString &fallback)
{
    return request.has(key) ? request.uuid(key) : fallback;
}

FlowKey cashBalanceKey()
{
    return FlowKey::nested("cash_balance_json", [](const QJsonValue &value, const char *key) {
        if (!value.isArray())
            throw TextException(QCoreApplication::translate("FlowParams", "Неверные данные"), QString::fromLatin1(key));
        // Each amount and legal entity by its reader; the total is the flow's to refuse.
        for (const QJsonValue &element : value.toArray()) {
            FlowParams::money(element.toObject(), "amount", FlowParams::Need::Optional, FlowParams::Sign::Any);
            FlowParams::id(element.toObject(), "legal_entity_id");
        }
    });
}

QJsonArray cashBalance(const FlowRequest &request)
{
    return request.nested("cash_balance_json").toArray();
}

CashAmounts cashAmounts(const QJsonArray &balance, const QString &shiftUuid, const QString &type,
                        const QString &title)
{
    CashAmounts out;
    qint64 total = 0;
    for (const QJsonValue &element : balance) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        const int amount = FlowParams::money(object, "amount", FlowParams::Need::Optional, FlowParams::Sign::Any);
        const int legalEntity = FlowParams::id(object, "legal_entity_id");
        total += amount;
        if (!fitsInt(total))
            throw TextException(title, shiftFlowTr("Сумма вне допустимого диапазона"));
        ShiftAmount row;
        row.setUuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
        row.setShiftUuid(shiftUuid);
        row.setLegalEntityId(legalEntity);
        row.setAmount(amount);
        const qint64 now = VersionClock::now();
        row.setCreatedAt(now);
        row.setUpdatedAt(now);
        row.setType(type);
        out.rows << row;
    }
    out.total = int(total);
    return out;
}

void belongTo(CashAmounts &amounts, const QString &shiftUuid)
{
    for (ShiftAmount &row : amounts.rows)
        row.setShiftUuid(shiftUuid);
}

void requireRights(const UserAccessService &rights, const QString &action, int actorId, int ownerId,
                   const QString &title)
{
    if (!rights.accessTo(action))
        throw TextException(title, shiftFlowTr("Недостаточно прав"));
    if (ownerId != actorId && !rights.viewTo(QStringLiteral("view_other_personal_shift")))
        throw TextException(title, shiftFlowTr("Недостаточно прав для смены другого сотрудника"));
}

void requireUuid(const QString &uuid, const QString &title)
{
    if (uuid.isEmpty())
        throw TextException(title, shiftFlowTr("Не указан uuid смены"));
}

} // namespace ShiftFlowSupport
