#include "sqlitefeatures.h"

#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QStringList>
#include <QVersionNumber>

#include <atomic>

namespace SqliteFeatures {

bool orderedAggregates()
{
    // -1 while unknown; several threads asking at once all get the same answer.
    static std::atomic<int> known{-1};
    int answer = known.load();
    if (answer < 0) {
        QSqlQuery query = AsyncSQLQuery::execSync(QStringLiteral("SELECT sqlite_version()"), false);
        const QVersionNumber version =
            QVersionNumber::fromString(query.next() ? query.value(0).toString() : QString());
        query.finish();
        answer = version >= QVersionNumber(3, 44) ? 1 : 0;
        known.store(answer);
    }
    return answer == 1;
}

} // namespace SqliteFeatures
