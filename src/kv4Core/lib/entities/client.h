#pragma once

#include "entities/syncentityv2.h"

// One guest of the loyalty programme: names, phone, date of birth, sex, bonus balance, card,
// discount and total spent.
class Client : public SyncEntityV2Of<Client>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString firstname MEMBER firstname)
    Q_PROPERTY(QString lastname MEMBER lastname)
    Q_PROPERTY(QString patronymic MEMBER patronymic)
    Q_PROPERTY(QString phone_number MEMBER phone_number)
    Q_PROPERTY(QString date_birth MEMBER date_birth)
    Q_PROPERTY(bool is_male MEMBER is_male)
    Q_PROPERTY(int bonus_balance MEMBER bonus_balance STORED false)
    Q_PROPERTY(QString card_number MEMBER card_number)
    Q_PROPERTY(QString comment MEMBER comment)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(bool is_active MEMBER is_active)
    Q_PROPERTY(int discount_id MEMBER discount_id)
    Q_PROPERTY(qlonglong total_spent MEMBER total_spent STORED false)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at)
public:
    int id = 0;
    QString firstname;
    QString lastname;
    QString patronymic;
    QString phone_number;
    QString date_birth;
    bool is_male = true;
    int bonus_balance = 0;
    QString card_number;
    QString comment;
    QString email;
    bool is_active = true;
    int discount_id = 0;
    // What the client has spent in all, in minor units: past what an int holds.
    qlonglong total_spent = 0;
    qlonglong deleted_at = 0;

    QString tableName() const override;

    void setId(int value) { id = value; markChanged("id"); }
    void setFirstname(const QString &value) { firstname = value; markChanged("firstname"); }
    void setLastname(const QString &value) { lastname = value; markChanged("lastname"); }
    void setPatronymic(const QString &value) { patronymic = value; markChanged("patronymic"); }
    void setPhoneNumber(const QString &value) { phone_number = value; markChanged("phone_number"); }
    void setDateBirth(const QString &value) { date_birth = value; markChanged("date_birth"); }
    void setIsMale(bool value) { is_male = value; markChanged("is_male"); }
    void setBonusBalance(int value) { bonus_balance = value; markChanged("bonus_balance"); }
    void setCardNumber(const QString &value) { card_number = value; markChanged("card_number"); }
    void setComment(const QString &value) { comment = value; markChanged("comment"); }
    void setEmail(const QString &value) { email = value; markChanged("email"); }
    void setIsActive(bool value) { is_active = value; markChanged("is_active"); }
    void setDiscountId(int value) { discount_id = value; markChanged("discount_id"); }
    void setTotalSpent(qlonglong value) { total_spent = value; markChanged("total_spent"); }
    void setDeletedAt(qlonglong value) { deleted_at = value; markChanged("deleted_at"); }
};
