#pragma once

#include "entities/warehousewriteoffreason.h"
#include "models/entitylistmodel.h"

// The live write-off reasons of table `warehouse_writeoff_reason`, by
// ascending id, whatever their flags; choosing by flag is the reader's part.
class WarehouseWriteoffReasonModel : public EntityListModel<WarehouseWriteoffReason>
{
    Q_OBJECT
public:
    explicit WarehouseWriteoffReasonModel(QObject *parent = nullptr);
    ~WarehouseWriteoffReasonModel() override;

    QHash<int, QByteArray> roleNames() const override;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes every removed reason (the list never holds them); the day count is not used.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const WarehouseWriteoffReason &reason, int role) const override;
};
