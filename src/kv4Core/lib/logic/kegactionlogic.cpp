#include "kegactionlogic.h"

#include "entities/kegaction.h"
#include "logic/querypattern.h"

QFuture<KegAction> KegActionLogic::kegAction() const
{
    return QueryPattern::single<KegAction>(QStringLiteral(" SELECT ka.*  FROM keg_action ka  WHERE ka.uuid = ?"), {m_uuid});
}
