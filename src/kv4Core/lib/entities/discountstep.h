/*
 * Holds one row of the discount_step table; it is valid once its id is nonzero.
 */
#pragma once

#include "entities/baseentity.h"

#include <QString>

// One step of a stepped discount.
class DiscountStep : public BaseEntity
{
public:
    int id = 0;
    // An integer, matching the type of Discount::id, not the text uuid.
    int discount_id = 0;
    int step = 0;
    int percent = 0;
    int up_amount = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
