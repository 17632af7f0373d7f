/*
 * Converts the ids in array order, keeping duplicates and zeros.
 */
#include "departmentlist.h"


QVariantList departmentIds(const QJsonArray &ids)
{
    QVariantList values;
    values.reserve(ids.size());
    for (const QJsonValue &id : ids)
        values << id.toInt();
    return values;
}
