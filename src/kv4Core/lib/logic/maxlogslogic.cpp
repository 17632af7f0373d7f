#include "maxlogslogic.h"

#include "entities/maxlog.h"
#include "logic/querypattern.h"

QFuture<QList<MaxLog>> MaxLogsLogic::orderMaxLogs(const QString &orderUuid) const
{
    return QueryPattern::list<MaxLog>(
        fillSql(QStringLiteral("SELECT * FROM max_logs WHERE order_uuid = '%1' AND is_adult = true"), {orderUuid}));
}
