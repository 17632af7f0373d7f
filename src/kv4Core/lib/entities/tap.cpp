/*
 * Converts a Tap by hand between query rows, bound values and JSON. columns() and bindValues()
 * must list the fields in the same order, since values are matched to columns by position. An
 * empty id or a zero deleted_at is written as NULL and reads back as empty or 0.
 */
#include "tap.h"

#include "entities/rowvalue.h"

QString Tap::tableName() const { return QStringLiteral("tap"); }

void Tap::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toString();
    name = rowValue(query, "name").toString();
    created_by = rowValue(query, "created_by").toInt();
    created_at = qlonglong(rowValue(query, "created_at").toULongLong());
    updated_at = qlonglong(rowValue(query, "updated_at").toULongLong());
    deleted_at = qlonglong(rowValue(query, "deleted_at").toULongLong());
}

QStringList Tap::columns() const
{
    return {"id", "name", "created_by", "created_at", "updated_at", "deleted_at"};
}

QVariantList Tap::bindValues() const
{
    // The name is bound as '' when empty, while created_by and the first two times are bound even
    // when 0.
    return {bindValue(id), textValue(name), created_by, created_at, updated_at, bindValue(deleted_at)};
}

QJsonObject Tap::toJson() const
{
    return {
        {"id", jsonValue(id)},
        {"name", name},
        {"created_by", created_by},
        {"created_at", created_at},
        {"updated_at", updated_at},
        {"deleted_at", jsonValue(deleted_at)},
    };
}

void Tap::fromJson(const QJsonObject &json)
{
    // Every field is overwritten, so an absent key resets it; an id sent as a number is not a
    // string and reads as empty.
    id = json.value("id").toString();
    name = json.value("name").toString();
    created_by = json.value("created_by").toInt(0);
    created_at = json.value("created_at").toInteger(0);
    updated_at = json.value("updated_at").toInteger(0);
    deleted_at = json.value("deleted_at").toInteger(0);
}
