#include "tablemodel.h"

#include "logic/querypattern.h"

namespace {

enum TableRole {
    TableIdRole = 257,
    TableUuidRole,
    TableHallUuidRole,
    TableNameRole,
    TableXRole,
    TableYRole,
    TableWidthRole,
    TableHeightRole,
    TableShapeRole,
    TableMaxGuestRole
};

const char *const TableSelectSql = "SELECT t.* FROM `table` t WHERE deleted_at IS NULL;";
const char *const TablePurgeSql = " DELETE FROM `table`  WHERE deleted_at IS NOT NULL AND uuid NOT IN ( SELECT "
                                  "table_uuid FROM `order` WHERE table_uuid IS NOT NULL )";

} // namespace

TableModel::TableModel(QObject *parent) : EntityListModel(parent) {}

TableModel::~TableModel() = default;

QHash<int, QByteArray> TableModel::roleNames() const
{
    return {{TableIdRole, "idRole"},       {TableUuidRole, "uuidRole"},     {TableHallUuidRole, "hallUuidRole"},
            {TableNameRole, "nameRole"},   {TableXRole, "xRole"},           {TableYRole, "yRole"},
            {TableWidthRole, "widthRole"}, {TableHeightRole, "heightRole"}, {TableShapeRole, "shapeRole"},
            {TableMaxGuestRole, "maxGuestRole"}};
}

QVariant TableModel::roleValue(const Table &table, int role) const
{
    switch (role) {
    case TableIdRole: return table.id;
    case TableUuidRole: return table.uuid;
    case TableHallUuidRole: return table.hall_uuid;
    case TableNameRole: return table.name;
    case TableXRole: return table.x;
    case TableYRole: return table.y;
    case TableWidthRole: return table.width;
    case TableHeightRole: return table.height;
    case TableShapeRole: return table.shape;
    case TableMaxGuestRole: return table.max_guests;
    default: return {};
    }
}

Table TableModel::tableByUuid(const QString &uuid) const
{
    return firstRow([&uuid](const Table &table) { return table.uuid == uuid; });
}

VoidFuture TableModel::update(QString)
{
    return reloadFrom([] { return QueryPattern::list<Table>(QString::fromLatin1(TableSelectSql), {}); },
                      "TableModel::update::<lambda_2>::operator ()");
}

VoidFuture TableModel::removeOldEntity(int)
{
    return purge(QString::fromLatin1(TablePurgeSql), "TableModel::removeOldEntity::<lambda_2>::operator ()");
}
