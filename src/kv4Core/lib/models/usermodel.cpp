#include "usermodel.h"

#include "logic/querypattern.h"

namespace {

enum UserRoleNumber {
    StaffIdRole = Qt::UserRole + 1,
    StaffFirstnameRole,
    StaffLastnameRole,
    StaffUsernameRole,
    StaffPinRole,
    StaffRolenameRole,
    StaffAccessRole,
    StaffEmailRole,
    StaffPhoneRole
};

// What "pinRole" serves in place of a PIN: the same for every PIN, so that it
// tells neither the digits nor their number.
const QString MaskedPin = QStringLiteral("****");

const QString PurgeUsersSql = QStringLiteral(
    " DELETE FROM user_general WHERE deleted_at IS NOT NULL AND id NOT IN ( SELECT created_by FROM receipt WHERE "
    "created_by IS NOT NULL UNION SELECT created_by FROM receipt_item WHERE created_by IS NOT NULL UNION SELECT "
    "created_by FROM shift WHERE created_by IS NOT NULL UNION SELECT created_by FROM `order` WHERE created_by IS NOT "
    "NULL UNION SELECT created_by FROM receipt_payment WHERE created_by IS NOT NULL UNION SELECT created_by FROM "
    "shift_transaction WHERE created_by IS NOT NULL);");

} // namespace

UserModel::UserModel(QObject *parent) : EntityListModel(parent) {}

UserModel::~UserModel() = default;

QVariant UserModel::roleValue(const User &user, int role) const
{
    switch (role) {
    case StaffIdRole: return user.id;
    case StaffFirstnameRole: return user.firstname;
    case StaffLastnameRole: return user.lastname;
    case StaffUsernameRole: return user.patronymic;
    case StaffPinRole: return user.pin.isEmpty() ? QString() : MaskedPin;
    case StaffRolenameRole: return user.role_description;
    case StaffAccessRole: return user.access;
    case StaffEmailRole: return user.email;
    case StaffPhoneRole: return user.phone_number;
    default: return {};
    }
}

QHash<int, QByteArray> UserModel::roleNames() const
{
    return {{StaffIdRole, "idRole"},           {StaffFirstnameRole, "firstnameRole"},
            {StaffLastnameRole, "lastnameRole"}, {StaffUsernameRole, "usernameRole"},
            {StaffPinRole, "pinRole"},         {StaffRolenameRole, "rolenameRole"},
            {StaffAccessRole, "accessRole"},   {StaffEmailRole, "emailRole"},
            {StaffPhoneRole, "phoneRole"}};
}

User UserModel::userById(int id) const
{
    return firstRow([id](const User &user) { return user.id == id; });
}

User UserModel::userByPin(const QString &pin) const
{
    // A member of staff who was removed or switched off no longer unlocks the terminal.
    return firstRow([&pin](const User &user) { return user.pin == pin && user.deleted_at == 0 && user.is_active; });
}

VoidFuture UserModel::update(QString)
{
    return reloadFrom([] { return QueryPattern::list<User>(QStringLiteral("SELECT * FROM user_general WHERE pin IS NOT NULL;"), {}); },
                      "UserModel::update::<lambda_2>::operator ()");
}

VoidFuture UserModel::removeOldEntity(int)
{
    return purge(PurgeUsersSql, "UserModel::removeOldEntity::<lambda_2>::operator ()");
}
