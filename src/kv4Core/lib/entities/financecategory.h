/*
 * Holds one row of the finance_category table; it is valid once its id is nonzero.
 */
#pragma once

#include "entities/baseentity.h"

#include <QString>

// A category of the cash transactions of a shift.
class FinanceCategory : public BaseEntity
{
public:
    int id = 0;
    int parent_id = 0;
    QString name;
    // This flag and the three allow_ flags start as false, so an unfilled category permits
    // nothing.
    bool is_active = false;
    bool allow_replenishment = false;
    bool allow_expense = false;
    bool allow_transfer = false;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
