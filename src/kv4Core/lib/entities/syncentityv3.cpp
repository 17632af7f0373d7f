/*
 * Implements the V3 entity, whose timestamps are text, through the same SyncEntityOps template as
 * V2. The template picks its text branches from the type of created_at, so changing that member's
 * type changes binding and loading too. Unset timestamps are bound as empty text, not NULL.
 */
#include "syncentityv3.h"

#include "syncentityops.h"

using V3Ops = SyncEntityOps<SyncEntityV3>;

void SyncEntityV3::fromSqlQuery(QSqlQuery &query) { V3Ops::fromSqlQuery(*this, query); }
QList<int> SyncEntityV3::rowColumns(const QSqlRecord &record) const { return V3Ops::rowColumns(*this, record); }
void SyncEntityV3::fromSqlRow(const QSqlQuery &query, const QList<int> &columns) { V3Ops::fromSqlRow(*this, query, columns); }
QStringList SyncEntityV3::columns() const { return V3Ops::columns(*this); }
QVariantList SyncEntityV3::bindValues() const { return V3Ops::bindValues(*this); }
QString SyncEntityV3::sqlValues() const { return SqlLiteral::tuple(bindValues(), QStringLiteral(",")); }
QJsonObject SyncEntityV3::toJson() const { return V3Ops::json(*this, false); }
// Base fields whose keys are absent keep their present values; a uuid or timestamp that is present
// but not a string becomes empty.
void SyncEntityV3::fromJson(const QJsonObject &json) { V3Ops::fromJson(*this, json); }
QJsonObject SyncEntityV3::changedJson() const { return V3Ops::json(*this, true); }
void SyncEntityV3::markAllChanged() { changedMask = EntityWalk::allChangedMask(entityMeta()); }
QString SyncEntityV3::uuidValue() const { return V3Ops::uuid(*this); }
QString SyncEntityV3::createdAtValue() const { return V3Ops::stamp(*this, "created_at"); }
QString SyncEntityV3::updatedAtValue() const { return V3Ops::stamp(*this, "updated_at"); }
// Fills the entity's own property when it declares one, and leaves changedMask alone.
void SyncEntityV3::writeBase(const char *name, const QVariant &value) { V3Ops::write(*this, name, value); }

void SyncEntityV3::markChanged(const char *property)
{
    // The lookup gives a negative bit for an unknown name, which must not reach the shift. Marks
    // are or-ed in, so repeating one is harmless.
    const int bit = EntityWalk::changeBit(entityMeta(), property);
    if (bit >= 0)
        changedMask |= quint64(1) << bit;
}
