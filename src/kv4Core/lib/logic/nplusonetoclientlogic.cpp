#include "nplusonetoclientlogic.h"

#include "entities/nplusonetoclient.h"
#include "logic/querypattern.h"

QFuture<NPlusOneToClient> NPlusOneToClientLogic::byDiscountAndClient(int discountId, const QString &clientUuid) const
{
    return QueryPattern::single<NPlusOneToClient>(
        fillSql(QStringLiteral(" SELECT npotc.* FROM n_plus_one_to_client npotc LEFT JOIN discount d ON d.uuid = "
                               "npotc.discount_uuid WHERE d.id = %1 AND npotc.client_uuid = '%2' AND "
                               "npotc.deleted_at IS NULL"),
                {discountId, clientUuid}));
}

QFuture<QList<NPlusOneToClient>> NPlusOneToClientLogic::listByClient(const QString &clientUuid) const
{
    return QueryPattern::list<NPlusOneToClient>(fillSql(
        QStringLiteral("SELECT * FROM n_plus_one_to_client WHERE client_uuid = '%1' AND deleted_at IS NULL"),
        {clientUuid}));
}

QFuture<QMap<int, double>> NPlusOneToClientLogic::nPlusOneToClientByClient(const QString &clientUuid) const
{
    const BoundSql statement =
        fillSql(QStringLiteral("SELECT d.id, remain_quantity FROM n_plus_one_to_client npotc  LEFT JOIN discount d "
                               "ON d.uuid = npotc.discount_uuid WHERE npotc.client_uuid = '%1' AND "
                               "npotc.deleted_at IS NULL"),
                {clientUuid});
    return AsyncSQLQuery::read(statement.sql, statement.binds, [](QSqlQuery &query) {
        QMap<int, double> remains;
        while (query.next())
            remains.insert(query.value(QStringLiteral("id")).toInt(),
                           query.value(QStringLiteral("remain_quantity")).toDouble());
        return remains;
    });
}
