/*
 * Supplies the value conversions that hand-written entities use to map empty texts and zeros to
 * NULL or JSON null.
 */
#include "syncentity.h"

#include "sqlliteral.h"

QString SyncEntity::sqlValues() const
{
    return SqlLiteral::tuple(bindValues(), QStringLiteral(", "));
}

QString SyncEntity::escapeSql(const QString &text)
{
    return SqlLiteral::escape(text);
}

QJsonValue SyncEntity::jsonValue(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonValue SyncEntity::jsonValue(qint64 value)
{
    return value == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

QVariant SyncEntity::bindValue(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant SyncEntity::bindValue(qint64 value)
{
    return value == 0 ? QVariant() : QVariant(value);
}

QVariant SyncEntity::textValue(const QString &text)
{
    // Qt's SQL layer binds a null QString as NULL, so it is swapped for an empty one that is not
    // null.
    return text.isNull() ? QStringLiteral("") : text;
}
