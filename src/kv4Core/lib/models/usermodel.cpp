#include "usermodel.h"

#include "shared/appexception.h"
#include "logic/querypattern.h"


namespace {

// 261 is the PIN's number, which no role serves: the PIN is a secret.
enum UserRoleNumber {
    StaffIdRole = Qt::UserRole + 1,
    StaffFirstnameRole,
    StaffLastnameRole,
    StaffUsernameRole,
    StaffRolenameRole = StaffUsernameRole + 2,
    StaffAccessRole,
    StaffEmailRole,
    StaffPhoneRole
};

const QString PurgeUsersSql = QStringLiteral(
    " DELETE FROM user_general WHERE deleted_at IS NOT NULL AND id NOT IN ( SELECT created_by FROM receipt WHERE "
    "created_by IS NOT NULL UNION SELECT created_by FROM receipt_item WHERE created_by IS NOT NULL UNION SELECT "
    "created_by FROM shift WHERE created_by IS NOT NULL UNION SELECT created_by FROM `order` WHERE created_by IS NOT "
    "NULL UNION SELECT created_by FROM receipt_payment WHERE created_by IS NOT NULL UNION SELECT created_by FROM "
    "shift_transaction WHERE created_by IS NOT NULL);");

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
    case StaffIdRole: return user.id;
    case StaffFirstnameRole: return user.firstname;
    case StaffLastnameRole: return user.lastname;
    case StaffUsernameRole: return user.patronymic;
    case StaffRolenameRole: return user.role_description;
    case StaffAccessRole: return user.access;
    case StaffEmailRole: return user.email;
    case StaffPhoneRole: return user.phone_number;
    default: return {};
    }
}

// The PIN code is a secret and has no role.
QHash<int, QByteArray> UserModel::roleNames() const
{
    return {{StaffIdRole, "idRole"},         {StaffFirstnameRole, "firstnameRole"}, {StaffLastnameRole, "lastnameRole"},
            {StaffUsernameRole, "usernameRole"}, {StaffRolenameRole, "rolenameRole"}, {StaffAccessRole, "accessRole"},
            {StaffEmailRole, "emailRole"},   {StaffPhoneRole, "phoneRole"}};
}

User UserModel::userById(int id) const
{
    return firstUser(m_users, [id](const User &user) { return user.id == id; });
}

User UserModel::userByPin(const QString &pin) const
{
    // A member of staff who was removed or switched off no longer unlocks the terminal.
    return firstUser(m_users, [&pin](const User &user) {
        return user.pin == pin && user.deleted_at == 0 && user.is_active;
    });
}

VoidFuture UserModel::update(QString)
{
    return QueryPattern::list<User>(QStringLiteral("SELECT * FROM user_general WHERE pin IS NOT NULL;"), {})
        .then(this, [this](QList<User> users) { setUsers(std::move(users)); })
        .onFailed(this,
                  [this](const AppException &e) { logFailure("UserModel::update::<lambda_2>::operator ()", "load", e); });
}

VoidFuture UserModel::removeOldEntity(int)
{
    return AsyncSQLQuery::exec(PurgeUsersSql)
        .then([](const QSqlQuery &) {})
        .onFailed(this, [this](const AppException &e) {
            logFailure("UserModel::removeOldEntity::<lambda_2>::operator ()", "remove", e);
        });
}

void UserModel::setUsers(QList<User> users)
{
    beginResetModel();
    m_users = std::move(users);
    endResetModel();
}
