#pragma once

#include "entities/baseentity.h"

#include <QString>

// The fiscal register's subject of payment assigned to menu items; codes 31 and 33 mark goods that
// carry a marking code.
class KktPaymentObject : public BaseEntity
{
public:
    int id = 0;
    int system_code = 0;
    QString system_name;
    QString name;
    quint64 created_at = 0;
    quint64 updated_at = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
