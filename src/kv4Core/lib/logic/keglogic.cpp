#include "keglogic.h"

#include "entities/keg.h"
#include "logic/querypattern.h"

QFuture<Keg> KegLogic::keg() const
{
    return QueryPattern::single<Keg>(QStringLiteral(" SELECT k.*  FROM keg k  WHERE k.uuid = ?"), {m_uuid});
}
