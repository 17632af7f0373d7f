#include "departmentlist.h"

#include <QStringList>

QVariantList departmentIds(const QJsonArray &ids)
{
    QVariantList values;
    values.reserve(ids.size());
    for (const QJsonValue &id : ids)
        values << id.toInt();
    return values;
}

QString placeholders(qsizetype count)
{
    return QStringList(count, QStringLiteral("?")).join(QLatin1Char(','));
}
