#pragma once

#include "entities/baseentity.h"

#include <QString>

// One hall of the sales point.
class Hall : public BaseEntity
{
public:
    int id = 0;
    QString uuid;
    QString name;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
