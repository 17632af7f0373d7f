#pragma once

#include "entities/syncentityv3.h"

// The counter of one client under one "n_plus_one" promotion: the quantity bought under it and the
// part not yet turned into rewards. Its own uuid property is its id.
class NPlusOneToClient : public SyncEntityV3Of<NPlusOneToClient>
{
    Q_GADGET
    Q_PROPERTY(QString uuid MEMBER uuid)
    Q_PROPERTY(QString discount_uuid MEMBER discount_uuid)
    Q_PROPERTY(QString client_uuid MEMBER client_uuid)
    Q_PROPERTY(double total_quantity MEMBER total_quantity)
    Q_PROPERTY(double remain_quantity MEMBER remain_quantity)
    Q_PROPERTY(QString deleted_at MEMBER deleted_at)
public:
    QString uuid;
    QString discount_uuid;
    QString client_uuid;
    double total_quantity = 0;
    double remain_quantity = 0;
    QString deleted_at;

    QString tableName() const override;

    void setUuid(const QString &value) { uuid = value; markChanged("uuid"); }
    void setDiscountUuid(const QString &value) { discount_uuid = value; markChanged("discount_uuid"); }
    void setClientUuid(const QString &value) { client_uuid = value; markChanged("client_uuid"); }
    void setTotalQuantity(double value) { total_quantity = value; markChanged("total_quantity"); }
    void setRemainQuantity(double value) { remain_quantity = value; markChanged("remain_quantity"); }
    void setDeletedAt(const QString &value) { deleted_at = value; markChanged("deleted_at"); }
};
