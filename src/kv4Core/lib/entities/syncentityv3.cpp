#include "syncentityv3.h"

#include "syncentityops.h"

using Ops = SyncEntityOps<SyncEntityV3>;

void SyncEntityV3::fromSqlQuery(QSqlQuery &query) { Ops::fromSqlQuery(*this, query); }
QList<int> SyncEntityV3::rowColumns(const QSqlRecord &record) const { return Ops::rowColumns(*this, record); }
void SyncEntityV3::fromSqlRow(const QSqlQuery &query, const QList<int> &columns) { Ops::fromSqlRow(*this, query, columns); }
QStringList SyncEntityV3::columns() const { return Ops::columns(*this); }
QVariantList SyncEntityV3::bindValues() const { return Ops::bindValues(*this); }
QString SyncEntityV3::sqlValues() const { return SqlLiteral::tuple(bindValues(), QStringLiteral(",")); }
QJsonObject SyncEntityV3::toJson() const { return Ops::json(*this, false); }
void SyncEntityV3::fromJson(const QJsonObject &json) { Ops::fromJson(*this, json); }
QJsonObject SyncEntityV3::changedJson() const { return Ops::json(*this, true); }
void SyncEntityV3::markAllChanged() { changedMask = EntityWalk::allChangedMask(entityMeta()); }
QString SyncEntityV3::uuidValue() const { return Ops::read(*this, "uuid").toString(); }
QString SyncEntityV3::createdAtValue() const { return Ops::stamp(*this, "created_at"); }
QString SyncEntityV3::updatedAtValue() const { return Ops::stamp(*this, "updated_at"); }
void SyncEntityV3::writeBase(const char *name, const QVariant &value) { Ops::write(*this, name, value); }

void SyncEntityV3::markChanged(const char *property)
{
    const int bit = EntityWalk::changeBit(entityMeta(), property);
    if (bit >= 0)
        changedMask |= quint64(1) << bit;
}
