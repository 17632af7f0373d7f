#pragma once

#include "entities/baseentity.h"

#include <QString>

// One table of a hall, with its place on the hall plan.
class Table : public BaseEntity
{
public:
    int id = 0;
    QString uuid;
    QString hall_uuid;
    QString name;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    QString shape;
    int max_guests = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
