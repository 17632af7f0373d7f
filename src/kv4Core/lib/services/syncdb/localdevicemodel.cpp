#include "localdevicemodel.h"

#include "shared/monotonicnow.h"

#include <algorithm>

namespace {

// The first online row of `rows` with this real terminal user id that no
// configured terminal has taken yet, or -1. A negative id names no terminal
// and matches nothing.
int firstOnlineWithId(const QList<LocalDevice> &rows, const QList<bool> &taken, int id)
{
    if (id < 0)
        return -1;
    for (int row = 0; row < rows.size(); ++row) {
        if (!taken.at(row) && rows.at(row).online && rows.at(row).real_terminal_user_id == id)
            return row;
    }
    return -1;
}

// How many rows carry this real terminal user id.
qsizetype rowsWithId(const QList<LocalDevice> &rows, int id)
{
    return std::count_if(rows.cbegin(), rows.cend(),
                         [id](const LocalDevice &row) { return row.real_terminal_user_id == id; });
}

} // namespace

int LocalDeviceModel::rowCount(const QModelIndex &) const
{
    return int(m_devices.size());
}

QVariant LocalDeviceModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= m_devices.size())
        return {};
    const LocalDevice &device = m_devices.at(row);
    switch (role) {
    case NameRole:
        return device.name;
    case UuidRole:
        return device.uuid;
    case TypeRole:
        return device.type;
    case IsMasterRole:
        return device.is_master;
    case LastHeartbeatRole:
        return device.lastHeartbeat;
    case TerminalUserIdRole:
        return device.terminal_user_id;
    case OnlineRole:
        return device.online;
    case HeardAtRole:
        return device.heardAtMs;
    }
    return {};
}

QHash<int, QByteArray> LocalDeviceModel::roleNames() const
{
    return {
        {NameRole, "name"},           {UuidRole, "uuid"},
        {TypeRole, "type"},           {IsMasterRole, "isMaster"},
        {LastHeartbeatRole, "lastHeartbeat"}, {TerminalUserIdRole, "terminalUserId"},
        {OnlineRole, "online"},               {HeardAtRole, "heardAt"},
    };
}

int LocalDeviceModel::indexOf(const LocalDevice &device) const
{
    // A terminal's row is keyed by its identity: two terminals given the same
    // user id (a misconfigured point) are two rows. A report claims a row by
    // user id only where that row stands for no terminal yet (a configured
    // terminal not connected), or where the report names no terminal.
    if (!device.uuid.isEmpty()) {
        for (int row = 0; row < m_devices.size(); ++row) {
            const LocalDevice &known = m_devices.at(row);
            if (device.uuid == known.uuid && device.type == known.type)
                return row;
        }
    }
    if (device.real_terminal_user_id < 0)
        return -1;
    for (int row = 0; row < m_devices.size(); ++row) {
        const LocalDevice &known = m_devices.at(row);
        if (known.real_terminal_user_id == device.real_terminal_user_id && (known.uuid.isEmpty() || device.uuid.isEmpty()))
            return row;
    }
    return -1;
}

void LocalDeviceModel::onHeartbeat(const LocalDevice &device)
{
    LocalDevice heard = device;
    heard.online = true;
    if (heard.heardAtMs <= 0)
        heard.heardAtMs = monotonicNowMs();
    const int row = indexOf(device);
    if (row < 0) {
        beginInsertRows({}, int(m_devices.size()), int(m_devices.size()));
        m_devices.append(heard);
        endInsertRows();
        return;
    }
    m_devices[row] = heard;
    Q_EMIT dataChanged(index(row), index(row));
}

void LocalDeviceModel::onDeviceDisconnected(const QString &uuid)
{
    for (int row = 0; row < m_devices.size(); ++row) {
        LocalDevice &device = m_devices[row];
        if (device.uuid != uuid)
            continue;
        if (m_knownIds.contains(device.real_terminal_user_id) && rowsWithId(m_devices, device.real_terminal_user_id) == 1) {
            device.uuid.clear();
            device.is_master = false;
            device.online = false;
            Q_EMIT dataChanged(index(row), index(row));
        } else {
            beginRemoveRows({}, row, row);
            m_devices.removeAt(row);
            endRemoveRows();
        }
        return;
    }
}

void LocalDeviceModel::setTerminals(const QList<LocalDevice> &terminals)
{
    beginResetModel();
    const QList<LocalDevice> previous = m_devices;
    QList<bool> taken(previous.size(), false);
    m_devices.clear();
    m_knownIds.clear();
    for (const LocalDevice &terminal : terminals) {
        LocalDevice configured = terminal;
        configured.online = false;
        const int key = terminal.real_terminal_user_id >= 0 ? terminal.real_terminal_user_id : terminal.terminal_user_id;
        configured.real_terminal_user_id = key;
        // A terminal configured without an id cannot be told apart from an
        // unconfigured one, so it claims no reported row.
        if (key >= 0)
            m_knownIds.insert(key);
        const int live = firstOnlineWithId(previous, taken, key);
        if (live >= 0) {
            taken[live] = true;
            configured.uuid = previous.at(live).uuid;
            configured.is_master = previous.at(live).is_master;
            configured.lastHeartbeat = previous.at(live).lastHeartbeat;
            configured.heardAtMs = previous.at(live).heardAtMs;
            configured.terminal_user_id = previous.at(live).terminal_user_id;
            configured.online = true;
        }
        m_devices.append(configured);
    }
    // Connected terminals no configured row took stay listed: unconfigured
    // ones, and a second terminal sharing a configured user id.
    for (int row = 0; row < previous.size(); ++row) {
        if (previous.at(row).online && !taken.at(row))
            m_devices.append(previous.at(row));
    }
    endResetModel();
}

QSet<int> LocalDeviceModel::onlineTerminalUserIds() const
{
    QSet<int> ids;
    for (const LocalDevice &device : m_devices) {
        if (device.online && device.real_terminal_user_id >= 0)
            ids.insert(device.real_terminal_user_id);
    }
    return ids;
}
