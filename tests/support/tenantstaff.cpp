#include "tenantstaff.h"

#include "emulatortenant.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>

namespace {

const QStringList &userColumns()
{
    static const QStringList columns{
        QStringLiteral("id"),         QStringLiteral("firstname"),        QStringLiteral("lastname"),
        QStringLiteral("patronymic"), QStringLiteral("pin"),              QStringLiteral("role_description"),
        QStringLiteral("access"),     QStringLiteral("email"),            QStringLiteral("phone_number"),
        QStringLiteral("is_active"),  QStringLiteral("inn"),              QStringLiteral("tip_code"),
        QStringLiteral("created_at"), QStringLiteral("updated_at"),       QStringLiteral("deleted_at"),
    };
    return columns;
}

} // namespace

void TenantStaff::store(QSqlDatabase db, const QList<QJsonObject> &users)
{
    for (const QJsonObject &user : users) {
        QStringList columns;
        QVariantList values;
        for (const QString &column : userColumns()) {
            if (!user.contains(column))
                continue;
            columns << column;
            values << user.value(column).toVariant();
        }
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT OR REPLACE INTO user_general (%1) VALUES (%2)")
                          .arg(columns.join(QStringLiteral(", ")),
                               QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))));
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            QTest::qFail(qPrintable(query.lastError().text()), __FILE__, __LINE__);
    }
}

void TenantStaff::store(QSqlDatabase db, const EmulatorTenant &tenant)
{
    store(db, tenant.rows(QStringLiteral("user_general")));
}
