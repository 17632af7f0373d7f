/*
 * Holds one payment type as plain fields that fromSqlQuery overwrites from a row; a new object is
 * active and not fiscal, but stays invalid until it has an id other than 0.
 */
#pragma once

#include "entities/baseentity.h"

#include <QString>

// A means of payment.
class PaymentType : public BaseEntity
{
public:
    int id = 0;
    QString type;
    QString name;
    bool is_active = true;
    bool is_fiscal = false;
    QString icon;
    QString image;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
