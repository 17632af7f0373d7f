#include "clientlogic.h"

#include "entities/client.h"
#include "entities/discount.h"
#include "logic/querypattern.h"

QFuture<Client> ClientLogic::client() const
{
    return QueryPattern::single<Client>(QStringLiteral("SELECT * from `client` WHERE uuid = ?"), {m_uuid});
}

QFuture<Client> ClientLogic::clientByNumber(const QString &number) const
{
    return QueryPattern::single<Client>(
        fillSql(QStringLiteral("SELECT * from `client` WHERE (card_number = '%1' OR phone_number = '%1' ) AND "
                               "is_active = 1 AND deleted_at IS NULL LIMIT 1"),
                {number}));
}

QFuture<Discount> ClientLogic::discount() const
{
    return QueryPattern::single<Discount>(
        fillSql(QStringLiteral(" SELECT d.* FROM `client` c  JOIN `discount` d ON d.id = c.discount_id  WHERE "
                               "c.uuid = '%1'"),
                {m_uuid}));
}

QFuture<QList<Client>> ClientLogic::lookalikes(const Client &candidate) const
{
    BoundSql clash = fillSql(QStringLiteral("(IFNULL(c.firstname, '') = '%1' AND IFNULL(c.lastname, '') = '%2' "
                                            "AND IFNULL(c.date_birth, '') = '%3')"),
                             {candidate.firstname, candidate.lastname, candidate.date_birth});
    const auto orSame = [&clash](const QString &test, const QString &value) {
        if (!value.isEmpty())
            clash = fillSql(QStringLiteral("%1 OR %2"), {SqlArg::clause(clash), SqlArg::clause(fillSql(test, {value}))});
    };
    orSame(QStringLiteral("IFNULL(c.phone_number, '') = '%1'"), candidate.phone_number);
    // SQLite lowers ASCII letters only: an address with other characters is
    // fetched whatever its case and compared by the caller.
    orSame(QStringLiteral("(lower(c.email) = '%1' OR c.email GLOB '*[^ -~]*')"), candidate.email.toLower());
    orSame(QStringLiteral("IFNULL(c.card_number, '') = '%1'"), candidate.card_number);
    return QueryPattern::list<Client>(fillSql(QStringLiteral("SELECT * from `client` c WHERE c.deleted_at IS NULL "
                                                             "AND c.uuid != '%1' AND (%2) ORDER BY c.rowid"),
                                              {m_uuid, SqlArg::clause(clash)}));
}

QFuture<QList<Client>> ClientLogic::clients() const
{
    return QueryPattern::list<Client>(QStringLiteral("SELECT * from `client` c WHERE c.deleted_at IS NULL"), {});
}
