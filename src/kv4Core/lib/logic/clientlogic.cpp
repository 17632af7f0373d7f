#include "clientlogic.h"

#include "entities/client.h"
#include "logic/querypattern.h"

QFuture<Client> ClientLogic::client() const
{
    return QueryPattern::single<Client>(QStringLiteral("SELECT * from `client` WHERE uuid = ?"), {m_uuid});
}

QFuture<QList<Client>> ClientLogic::clients() const
{
    return QueryPattern::list<Client>(QStringLiteral("SELECT * from `client` c WHERE c.deleted_at IS NULL"), {});
}
