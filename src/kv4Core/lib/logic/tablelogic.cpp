#include "tablelogic.h"

#include "entities/table.h"
#include "logic/querypattern.h"

QFuture<Table> TableLogic::tableLogic() const
{
    return QueryPattern::single<Table>(QStringLiteral(" SELECT t.*  FROM 'table' t  WHERE t.uuid = ?"), {m_uuid});
}
