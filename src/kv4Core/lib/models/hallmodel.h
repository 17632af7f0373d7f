#pragma once

#include "entities/hall.h"
#include "models/entitylistmodel.h"

// The halls that are not removed, oldest first (a hall without a creation
// time first of all). The name is served as "textRole".
class HallModel : public EntityListModel<Hall>
{
    Q_OBJECT
public:
    explicit HallModel(QObject *parent = nullptr);
    ~HallModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first hall with exactly that uuid; a default hall when none has it.
    Hall hallByUuid(const QString &uuid) const;
    // The uuid of the hall in row 0; a null text when there is no hall.
    QString firstHallUuid() const;
    // The row of the first hall with that id; -1 when none has it.
    int rowById(int id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the removed halls no table names (removed tables count too);
    // the day count is not used.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const Hall &hall, int role) const override;
};
