#pragma once

#include "entities/user.h"
#include "models/entitylistmodel.h"

// The staff who can unlock the terminal: every row of `user_general` that has a
// PIN code, in the table's order. The PIN itself never leaves the model: its
// role serves a mask, and only `userByPin` compares it.
class UserModel : public EntityListModel<User>
{
    Q_OBJECT
public:
    explicit UserModel(QObject *parent = nullptr);
    ~UserModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first user with that id; an empty user (id 0) when none has it.
    User userById(int id) const;
    // A copy of the first user whose PIN equals `pin` exactly and who is neither
    // deleted nor switched off; an empty user when there is none. Only the
    // bound on PIN guesses (PinAttempts::check) asks it.
    User userByPin(const QString &pin) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the removed users whom no receipt, item, shift, order, payment or
    // shift transaction names as its creator; the list keeps them until the next update.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const User &user, int role) const override;
};
