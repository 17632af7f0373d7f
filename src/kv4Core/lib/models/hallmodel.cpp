#include "hallmodel.h"

#include "logic/querypattern.h"

namespace {

enum HallRole { HallIdRole = 257, HallUuidRole, HallTextRole };

const char *const HallSelectSql = "SELECT * FROM hall WHERE deleted_at IS NULL ORDER BY created_at ASC;";
const char *const HallPurgeSql = " DELETE FROM hall WHERE deleted_at IS NOT NULL AND uuid NOT IN ( SELECT hall_uuid "
                                 "FROM `table` WHERE hall_uuid IS NOT NULL )";

} // namespace

HallModel::HallModel(QObject *parent) : EntityListModel(parent) {}

HallModel::~HallModel() = default;

QHash<int, QByteArray> HallModel::roleNames() const
{
    return {{HallIdRole, "idRole"}, {HallUuidRole, "uuidRole"}, {HallTextRole, "textRole"}};
}

QVariant HallModel::roleValue(const Hall &hall, int role) const
{
    switch (role) {
    case HallIdRole: return hall.id;
    case HallUuidRole: return hall.uuid;
    case HallTextRole: return hall.name;
    default: return {};
    }
}

Hall HallModel::hallByUuid(const QString &uuid) const
{
    return firstRow([&uuid](const Hall &hall) { return hall.uuid == uuid; });
}

QString HallModel::firstHallUuid() const
{
    return readRows([](const QList<Hall> &rows) { return rows.isEmpty() ? QString() : rows.first().uuid; });
}

int HallModel::rowById(int id) const
{
    return firstRowIndex([id](const Hall &hall) { return hall.id == id; });
}

VoidFuture HallModel::update(QString)
{
    return reloadFrom([] { return QueryPattern::list<Hall>(QString::fromLatin1(HallSelectSql), {}); },
                      "HallModel::update::<lambda_2>::operator ()");
}

VoidFuture HallModel::removeOldEntity(int)
{
    return purge(QString::fromLatin1(HallPurgeSql), "HallModel::removeOldEntity::<lambda_2>::operator ()");
}
