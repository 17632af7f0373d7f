#include "typedreceiptsum.h"

#include "entities/order.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

struct Kept
{
    int sum = 0;
    int taken = 0;
};

std::optional<Kept> keptFor(const QString &orderUuid)
{
    return AsyncSQLQuery::read(QStringLiteral("SELECT sum, taken FROM order_typed_discount WHERE order_uuid = ?"),
                               {orderUuid},
                               [](QSqlQuery &query) -> std::optional<Kept> {
                                   if (!query.next())
                                       return std::nullopt;
                                   const Kept kept{query.value(0).toInt(), query.value(1).toInt()};
                                   query.finish();
                                   return kept;
                               })
        .result();
}

} // namespace

std::optional<int> TypedReceiptSum::of(const Order &order)
{
    if (order.uuid.isEmpty() || order.discount_id != 0 || order.discount_base_percent != 0)
        return std::nullopt;
    const std::optional<Kept> kept = keptFor(order.uuid);
    if (!kept || kept->taken != order.discount_base_sum)
        return std::nullopt;
    return kept->sum;
}

void TypedReceiptSum::keep(const QString &orderUuid, int sum, int taken)
{
    AsyncSQLQuery::execSync(QStringLiteral("INSERT INTO order_typed_discount (order_uuid, sum, taken) VALUES (?, ?, ?) "
                                           "ON CONFLICT (order_uuid) DO UPDATE SET sum = excluded.sum, "
                                           "taken = excluded.taken"),
                            false, {orderUuid, sum, taken});
}

void TypedReceiptSum::forget(const QString &orderUuid)
{
    AsyncSQLQuery::execSync(QStringLiteral("DELETE FROM order_typed_discount WHERE order_uuid = ?"), false,
                            {orderUuid});
}
