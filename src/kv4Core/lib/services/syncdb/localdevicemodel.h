#pragma once

#include <QAbstractListModel>

// The peer terminals heard by heartbeat. Nothing fills it yet: the peer
// transports are not built, so the list stays empty; its roles are those the
// screens bind.
class LocalDeviceModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit LocalDeviceModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
};
