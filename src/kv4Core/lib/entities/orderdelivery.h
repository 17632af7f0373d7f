#pragma once

#include "entities/baseentity.h"

#include <QString>

// The delivery details of an order: phone numbers, client name, pickup code and the courier's
// arrival time (kept in the column arrivement_date).
class OrderDelivery : public BaseEntity
{
public:
    int id = 0;
    QString uuid;
    QString order_uuid;
    quint64 courier_arivment_at = 0;
    QString additional_phone_numbers;
    QString client_name;
    QString phone_number;
    QString pickup_code;
    QString real_phone_number;
    quint64 created_at = 0;
    quint64 updated_at = 0;
    quint64 deleted_at = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
