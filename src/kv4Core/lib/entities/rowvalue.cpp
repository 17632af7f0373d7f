/*
 * The column is looked up by name on every call, and a missing one never reaches query.value().
 */
#include "rowvalue.h"

#include <QSqlQuery>
#include <QSqlRecord>

QVariant rowValue(const QSqlQuery &query, const char *column)
{
    const int index = query.record().indexOf(QLatin1String(column));
    return index < 0 ? QVariant() : query.value(index);
}

bool nullAsTrue(const QVariant &value)
{
    return value.isNull() ? true : value.toBool();
}
