/*
 * Holds one reason for a write-off as plain fields with two independent usage flags; an id of zero
 * marks an object that was not loaded.
 */
#pragma once

#include "entities/baseentity.h"

#include <QString>

// A reason offered when goods are written off.
class WarehouseWriteoffReason : public BaseEntity
{
public:
    int id = 0;
    QString uuid;
    QString name;
    bool for_writeoff = true;
    bool for_receipt_item = false;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
