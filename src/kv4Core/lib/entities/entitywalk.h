#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QVariantList>

class QSqlQuery;
class QSqlRecord;
class SqliteStatement;
struct QMetaObject;

// The generic conversions of replicated entities, driven by the entity's gadget
// properties: the property name is the column and the JSON key, its index is its
// bit in the change mask. Shared by SyncEntityV2 and SyncEntityV3.
namespace EntityWalk {

// Property names in index order.
QStringList propertyNames(const QMetaObject *meta);
// Property values in index order as bound SQL values (NULL: invalid QVariant;
// a null text is NULL, an empty one "").
QVariantList bindValues(const QMetaObject *meta, const void *gadget);
// Property values as JSON; with `changedOnly`, only the properties whose bit is
// set in `mask`. Integers keep the width of their property.
QJsonObject toJson(const QMetaObject *meta, const void *gadget, bool changedOnly, quint64 mask);
// Writes every property that has a column in the row (NULL leaves it as it was).
void readRow(const QMetaObject *meta, void *gadget, const QSqlQuery &query);
// The position in rows of the record's shape of each property's column, in
// property index order; -1 where the row has no such column. Worked out once
// for a statement, then handed to readRow for each of its rows.
QList<int> rowColumns(const QMetaObject *meta, const QSqlRecord &record);
// readRow with the columns of rowColumns; positions past the properties are
// not read.
void readRow(const QMetaObject *meta, void *gadget, const QSqlQuery &query, const QList<int> &columns);
// The same from the row a statement run straight on the connection stands on.
void readRow(const QMetaObject *meta, void *gadget, const SqliteStatement &row, const QList<int> &columns);
// Writes every property that has a key in the object (null or an unconvertible
// value leaves it as it was).
void readJson(const QMetaObject *meta, void *gadget, const QJsonObject &json);
// The index of the property that declares the base field `field` (0 "uuid",
// 1 "created_at", 2 "updated_at"), or -1 when the entity leaves it to the
// base's member; worked out once for each entity type.
int baseProperty(const QMetaObject *meta, int field);
// Bit of a property in the change mask, or -1 when the entity has no such property.
int changeBit(const QMetaObject *meta, const char *property);
// The low N bits for an entity of N properties.
quint64 allChangedMask(const QMetaObject *meta);

} // namespace EntityWalk
