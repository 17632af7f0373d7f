/*
 * Holds one row of the discount table as plain public fields, with no change tracking. A new
 * object is invalid until fromSqlQuery gives it a nonzero id.
 */
#pragma once

#include "entities/baseentity.h"

#include <QString>

// One discount, bonus or promotion rule. The column "for" is held in for_ (a C++ keyword).
class Discount : public BaseEntity
{
public:
    int id = 0;
    QString uuid;
    QString type;
    QString name;
    int percent = 0;
    int sum = 0;
    QString description;
    QString entity;
    QString entity_io_type;
    QString calc_type;
    QString for_;
    bool is_active = false;
    bool is_default = false;
    bool is_steps = false;
    int birthday_bonus = 0;
    int birthday_before_days = 0;
    int birthday_after_days = 0;
    int bonus_expired_days = 0;
    int maximum_payment_with_bonus = 0;
    int welcome_bonus = 0;
    QString schedule;
    QString menu_group_uuid;
    int n_plus_one_quantity = 0;
    bool is_to_all = false;
    bool reward_is_to_all = false;
    QString reward_menu_group_uuid;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
    // The only flag here that starts as true. The default counts for an object built in code;
    // fromSqlQuery assigns over it, and a null QVariant would turn it to false.
    bool is_replenishment_with_expense_bonus = true;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
