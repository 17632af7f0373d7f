#pragma once

#include "entities/user.h"
#include "models/entitymodel.h"

#include <QList>

// The staff who can unlock the terminal: every row of `user_general` that has a
// PIN code, in the table's order. A reload replaces the whole list on the
// model's thread, as a model reset.
class UserModel : public EntityModel
{
    Q_OBJECT
public:
    explicit UserModel(QObject *parent = nullptr);
    ~UserModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first user with that id; an empty user (id 0) when none has it.
    User userById(int id) const;
    // A copy of the first user whose PIN equals `pin` exactly and who is neither
    // deleted nor switched off; an empty user when there is none.
    User userByPin(const QString &pin) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the removed users whom no receipt, item, shift, order, payment or
    // shift transaction names as its creator; the list keeps them until the next update.
    VoidFuture removeOldEntity(int day = 0) override;

private:
    void setUsers(QList<User> users);

    QList<User> m_users;
};
