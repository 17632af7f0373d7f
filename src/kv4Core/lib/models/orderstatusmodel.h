#pragma once

#include "entities/orderstatus.h"
#include "models/entitylistmodel.h"

// The active order statuses of table `order_status`, ascending by id, with
// their titles and colours, and lookups by exact (case-sensitive) name. A
// reload swaps the list on the model's thread; the lookups may be called from
// any thread. Statuses are never purged by age.
class OrderStatusModel : public EntityListModel<OrderStatus>
{
    Q_OBJECT
public:
    explicit OrderStatusModel(QObject *parent = nullptr);
    ~OrderStatusModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first status of that name; a default status (id 0) when none has it.
    OrderStatus orderStatusByName(QString name) const;
    // The row of the first status of that name; -1 when none has it.
    int indexOfName(const QString &name) const;
    // The name of the first active status (the lowest id held); empty when none is held.
    QString firstActiveName() const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Finishes at once; nothing is deleted.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const OrderStatus &status, int role) const override;
};
