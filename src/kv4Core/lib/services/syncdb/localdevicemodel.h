#pragma once

#include "services/syncdb/localdevice.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>

// The other terminals of the sales point as the screens list them: the
// configured ones, online or not, and those heard from that are not
// configured, while they stay connected. Rows keep the order they came in.
// Each connected terminal has its own row, keyed by its terminal id. Main
// thread only.
class LocalDeviceModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        NameRole = Qt::UserRole + 1,
        UuidRole,
        TypeRole,
        IsMasterRole,
        LastHeartbeatRole,
        TerminalUserIdRole,
        OnlineRole,
        HeardAtRole,
    };

    explicit LocalDeviceModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A terminal reported itself: its row is replaced, or a row is added,
    // heard now unless the report says when it arrived.
    void onHeartbeat(const LocalDevice &device);
    // The connection of the terminal with this identity ended: a configured
    // terminal's row turns offline, any other row goes (so does a second row
    // of a configured user id, which two terminals were given).
    void onDeviceDisconnected(const QString &uuid);
    // The configured terminals of the point, in one reset; connected
    // terminals keep their live state.
    void setTerminals(const QList<LocalDevice> &terminals);
    // The real terminal user ids (0 or more) of the online rows.
    QSet<int> onlineTerminalUserIds() const;
    // The row that stands for `device`, or -1: the row of its terminal id, else
    // a row of its user id that stands for no terminal yet.
    int indexOf(const LocalDevice &device) const;

    QList<LocalDevice> devices() const { return m_devices; }

private:
    QList<LocalDevice> m_devices;
    QSet<int> m_knownIds;
};
