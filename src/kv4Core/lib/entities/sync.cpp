/*
 * Loads journal rows by column name and converts their JSON body between stored text and object
 * form. readAll() builds its list by running fromSqlQuery() on each row.
 */
#include "sync.h"

#include <QJsonDocument>
#include <QSqlQuery>

QString Sync::tableName() const
{
    return QStringLiteral("sync");
}

void Sync::fromSqlQuery(QSqlQuery &query)
{
    id = query.value(QStringLiteral("id")).toLongLong();
    uuid = query.value(QStringLiteral("uuid")).toString();
    entity_uuid = query.value(QStringLiteral("entity_uuid")).toString();
    name = query.value(QStringLiteral("name")).toString();
    body = QJsonDocument::fromJson(query.value(QStringLiteral("body")).toByteArray()).object();
    is_sync = query.value(QStringLiteral("is_sync")).toInt() != 0;
    updated_by = query.value(QStringLiteral("updated_by")).toInt();
    updated_at = query.value(QStringLiteral("updated_at")).toLongLong();
}

QList<Sync> Sync::readAll(QSqlQuery &query)
{
    QList<Sync> rows;
    // next() moves before the first read, so a query already standing on a row does not return
    // that row.
    while (query.next()) {
        Sync row;
        row.fromSqlQuery(query);
        rows << row;
    }
    return rows;
}

QString Sync::bodyText() const
{
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}
