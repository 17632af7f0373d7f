#include "paymenttypelogic.h"

#include "entities/paymenttype.h"
#include "logic/querypattern.h"

namespace {

const QString ActiveTypesSql =
    QStringLiteral(" SELECT pt.* FROM 'payment_type' pt  WHERE pt.is_active = 1 AND pt.deleted_at IS NULL");

} // namespace

QFuture<QMap<int, PaymentType>> PaymentTypeLogic::paymentTypes() const
{
    return AsyncSQLQuery::read(ActiveTypesSql, {}, [](QSqlQuery &query) {
        QMap<int, PaymentType> types;
        while (query.next()) {
            PaymentType type;
            type.fromSqlQuery(query);
            types.insert(type.id, type);
        }
        return types;
    });
}

QFuture<QList<PaymentType>> PaymentTypeLogic::types() const
{
    return QueryPattern::list<PaymentType>(ActiveTypesSql, {});
}

QFuture<QList<int>> PaymentTypeLogic::paymentTypesId(const QString &type) const
{
    const BoundSql statement = fillSql(
        QStringLiteral("SELECT id FROM payment_type pt WHERE pt.type = '%1' AND pt.deleted_at IS NULL"), {type});
    return AsyncSQLQuery::read(statement.sql, statement.binds, [](QSqlQuery &query) {
        QList<int> ids;
        while (query.next())
            ids << query.value(QStringLiteral("id")).toInt();
        return ids;
    });
}
