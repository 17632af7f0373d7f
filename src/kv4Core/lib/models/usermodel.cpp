#include "usermodel.h"

#include "shared/appexception.h"
#include "logic/querypattern.h"


namespace {

enum Role { IdRole = Qt::UserRole + 1, FirstnameRole, LastnameRole, UsernameRole, RolenameRole, AccessRole, EmailRole, PhoneRole };

template <typename Match>
User firstUser(const QList<User> &users, Match match)
{
    for (const User &user : users) {
        if (match(user))
            return user;
    }
    return User();
}

} // namespace

UserModel::UserModel(QObject *parent) : EntityModel(parent) {}

UserModel::~UserModel() = default;

int UserModel::rowCount(const QModelIndex &) const
{
    return int(m_users.size());
}

QVariant UserModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= m_users.size())
        return {};
    const User &user = m_users.at(index.row());
    switch (role) {
    case IdRole: return user.id;
    case FirstnameRole: return user.firstname;
    case LastnameRole: return user.lastname;
    case UsernameRole: return user.patronymic;
    case RolenameRole: return user.role_description;
    case AccessRole: return user.access;
    case EmailRole: return user.email;
    case PhoneRole: return user.phone_number;
    default: return {};
    }
}

// The PIN code is a secret and has no role.
QHash<int, QByteArray> UserModel::roleNames() const
{
    return {{IdRole, "idRole"},         {FirstnameRole, "firstnameRole"}, {LastnameRole, "lastnameRole"},
            {UsernameRole, "usernameRole"}, {RolenameRole, "rolenameRole"}, {AccessRole, "accessRole"},
            {EmailRole, "emailRole"},   {PhoneRole, "phoneRole"}};
}

User UserModel::userById(int id) const
{
    return firstUser(m_users, [id](const User &user) { return user.id == id; });
}

User UserModel::userByPin(const QString &pin) const
{
    return firstUser(m_users, [&pin](const User &user) { return user.pin == pin; });
}

VoidFuture UserModel::update(QString)
{
    return QueryPattern::list<User>(QStringLiteral("SELECT * FROM user_general WHERE pin IS NOT NULL;"), {})
        .then(this, [this](QList<User> users) { setUsers(std::move(users)); })
        .onFailed(this, [this](const AppException &e) { logFailure("UserModel::update", "load", e); });
}

VoidFuture UserModel::removeOldEntity(int)
{
    return QtFuture::makeReadyFuture();
}

void UserModel::setUsers(QList<User> users)
{
    beginResetModel();
    m_users = std::move(users);
    endResetModel();
}
