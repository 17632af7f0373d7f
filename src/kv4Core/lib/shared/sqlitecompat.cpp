#include "sqlitecompat.h"

#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QRegularExpression>
#include <QStringList>

namespace SqliteCompat {

int versionNumber(const QString &version)
{
    const QStringList parts = version.trimmed().split(QLatin1Char('.'));
    if (parts.size() < 2)
        return 0;
    int number = 0;
    for (int i = 0; i < 3; ++i) {
        bool ok = true;
        const int part = i < parts.size() ? parts.at(i).toInt(&ok) : 0;
        if (!ok || part < 0 || part > 999)
            return 0;
        number = number * 1000 + part;
    }
    return number;
}

QString forVersion(const QString &sql, int versionNumber)
{
    if (versionNumber >= StringAggVersion)
        return sql;
    static const QRegularExpression stringAgg(QStringLiteral("\\bSTRING_AGG\\s*\\("),
                                              QRegularExpression::CaseInsensitiveOption);
    QString older = sql;
    return older.replace(stringAgg, QStringLiteral("group_concat("));
}

int engineVersion()
{
    static const int version = [] {
        QSqlQuery query = AsyncSQLQuery::execSync(QStringLiteral("SELECT sqlite_version()"), false);
        const int number = query.first() ? versionNumber(query.value(0).toString()) : 0;
        query.finish();
        return number;
    }();
    return version;
}

QString adapted(const QString &sql)
{
    return forVersion(sql, engineVersion());
}

} // namespace SqliteCompat
