/*
 * Plain holder for one row of the department table; an id of 0 marks an object that no row has
 * filled.
 */
#pragma once

#include "entities/baseentity.h"

#include <QString>

// A department of the sales point.
class Department : public BaseEntity
{
public:
    int id = 0;
    QString name;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
