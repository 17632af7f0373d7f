/*
 * Implements the V2 entity with Unix-second timestamps by forwarding to SyncEntityOps, which walks
 * the concrete entity's properties. Loading, binding and JSON all take the uuid and timestamps
 * from the entity's own property if it has one, otherwise from the base member. Setters feed
 * changedMask through markChanged(), and changedJson() reads it.
 */
#include "syncentityv2.h"

#include "syncentityops.h"

using V2Ops = SyncEntityOps<SyncEntityV2>;

void SyncEntityV2::fromSqlQuery(QSqlQuery &query) { V2Ops::fromSqlQuery(*this, query); }
QList<int> SyncEntityV2::rowColumns(const QSqlRecord &record) const { return V2Ops::rowColumns(*this, record); }
// The columns list must come from rowColumns() for the same row shape, because its last three
// positions are taken as uuid, created_at and updated_at.
void SyncEntityV2::fromSqlRow(const QSqlQuery &query, const QList<int> &columns) { V2Ops::fromSqlRow(*this, query, columns); }
QStringList SyncEntityV2::columns() const { return V2Ops::columns(*this); }
QVariantList SyncEntityV2::bindValues() const { return V2Ops::bindValues(*this); }
QString SyncEntityV2::sqlValues() const { return SqlLiteral::tuple(bindValues(), QStringLiteral(",")); }
QJsonObject SyncEntityV2::toJson() const { return V2Ops::json(*this, false); }
void SyncEntityV2::fromJson(const QJsonObject &json) { V2Ops::fromJson(*this, json); }
QJsonObject SyncEntityV2::changedJson() const { return V2Ops::json(*this, true); }
void SyncEntityV2::markAllChanged() { changedMask = EntityWalk::allChangedMask(entityMeta()); }
QString SyncEntityV2::uuidValue() const { return V2Ops::uuid(*this); }
qint64 SyncEntityV2::createdAtValue() const { return V2Ops::stamp(*this, "created_at"); }
qint64 SyncEntityV2::updatedAtValue() const { return V2Ops::stamp(*this, "updated_at"); }
void SyncEntityV2::writeBase(const char *name, const QVariant &value) { V2Ops::write(*this, name, value); }

void SyncEntityV2::markChanged(const char *property)
{
    // A property at bit 3 adds 8 to the mask. The 64-bit one keeps shifts past bit 31 valid.
    const int bit = EntityWalk::changeBit(entityMeta(), property);
    if (bit >= 0)
        changedMask |= quint64(1) << bit;
}
