#pragma once

#include "entities/baseentity.h"

#include <QString>

// One entry of the order status vocabulary: the name an order's status holds, the title shown to
// staff, a display colour and an active flag.
class OrderStatus : public BaseEntity
{
public:
    int id = 0;
    QString name;
    QString title;
    QString color;
    bool is_active = false;
    quint64 created_at = 0;
    quint64 updated_at = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
