#pragma once

#include <QString>

class QSqlQuery;

// The root of every entity: a copyable record of one table.
class BaseEntity
{
public:
    virtual ~BaseEntity() = default;

    virtual QString tableName() const = 0;
    // Fills the entity from the row the query is positioned on.
    virtual void fromSqlQuery(QSqlQuery &query) = 0;
    virtual bool isValid() const = 0;
};
