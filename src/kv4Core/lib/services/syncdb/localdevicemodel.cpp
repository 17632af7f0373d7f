#include "localdevicemodel.h"

int LocalDeviceModel::rowCount(const QModelIndex &) const
{
    return 0;
}

QVariant LocalDeviceModel::data(const QModelIndex &, int) const
{
    return {};
}

QHash<int, QByteArray> LocalDeviceModel::roleNames() const
{
    return {
        {Qt::UserRole, "name"},           {Qt::UserRole + 1, "uuid"},           {Qt::UserRole + 2, "type"},
        {Qt::UserRole + 3, "isMaster"},   {Qt::UserRole + 4, "lastHeartbeat"},
        {Qt::UserRole + 5, "terminalUserId"}, {Qt::UserRole + 6, "online"},
    };
}
