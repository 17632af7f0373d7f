#pragma once

#include "entities/baseentity.h"

#include <QString>

// One member of staff: names, PIN code, role, access rights, contact data and active flag. The PIN
// is a secret: it never goes to logs, JSON or the user interface.
class User : public BaseEntity
{
public:
    int id = 0;
    QString firstname;
    QString lastname;
    QString patronymic;
    QString pin;
    QString role_description;
    QString access;
    QString email;
    QString phone_number;
    QString inn;
    QString tip_code;
    bool is_active = true;
    quint64 created_at = 0;
    quint64 updated_at = 0;
    quint64 deleted_at = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
    // Every field equal.
    bool operator==(const User &other) const;
};
