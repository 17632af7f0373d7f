/*
 * Loads a staff record from the user_general table and compares two records. Each field is fetched
 * by column name through rowValue, so a query may return the columns in whatever order it likes.
 */
#include "user.h"

#include "entities/rowvalue.h"

QString User::tableName() const { return QStringLiteral("user_general"); }

void User::fromSqlQuery(QSqlQuery &query)
{
    id = rowValue(query, "id").toInt();
    firstname = rowValue(query, "firstname").toString();
    lastname = rowValue(query, "lastname").toString();
    patronymic = rowValue(query, "patronymic").toString();
    pin = rowValue(query, "pin").toString();
    role_description = rowValue(query, "role_description").toString();
    access = rowValue(query, "access").toString();
    email = rowValue(query, "email").toString();
    phone_number = rowValue(query, "phone_number").toString();
    inn = rowValue(query, "inn").toString();
    tip_code = rowValue(query, "tip_code").toString();
    // Replaces the member's default of true: a null value converts to false, so such a row loads
    // as inactive.
    is_active = rowValue(query, "is_active").toBool();
    created_at = rowValue(query, "created_at").toULongLong();
    updated_at = rowValue(query, "updated_at").toULongLong();
    deleted_at = rowValue(query, "deleted_at").toULongLong();
}

// The PIN and the three times count too, so two reads of one user differ when only updated_at has
// moved. A new field has to be added here as well as in fromSqlQuery.
bool User::operator==(const User &other) const
{
    return id == other.id && firstname == other.firstname && lastname == other.lastname
        && patronymic == other.patronymic && pin == other.pin && role_description == other.role_description
        && access == other.access && email == other.email && phone_number == other.phone_number && inn == other.inn
        && tip_code == other.tip_code && is_active == other.is_active && created_at == other.created_at
        && updated_at == other.updated_at && deleted_at == other.deleted_at;
}
