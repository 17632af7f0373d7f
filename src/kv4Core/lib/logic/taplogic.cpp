#include "taplogic.h"

#include "entities/keg.h"
#include "entities/tap.h"
#include "logic/querypattern.h"

QFuture<Tap> TapLogic::tap() const
{
    return QueryPattern::single<Tap>(QStringLiteral("SELECT * FROM tap WHERE id = ?"), {m_tapId});
}

QFuture<Keg> TapLogic::keg() const
{
    return QueryPattern::single<Keg>(QStringLiteral(" SELECT k.*  FROM tap t  LEFT JOIN keg k ON k.tap_id = t.id AND "
                                                    "k.deleted_at IS NULL WHERE t.id = ?"),
                                     {m_tapId});
}
