#include "envrepo.h"

#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString InsertSql = QStringLiteral("INSERT INTO config (key, value, updated_at) VALUES (?, ?, ?)");
const QString SelectSql = QStringLiteral("SELECT value FROM config WHERE key = ?");

QString valueText(const QVariant &value)
{
    if (value.canConvert<QJsonObject>())
        return QString::fromUtf8(QJsonDocument(value.toJsonObject()).toJson(QJsonDocument::Compact));
    return value.toString();
}

} // namespace

void ENVRepo::insertENV(const QString &name, const QVariant &value)
{
    AsyncSQLQuery::execSync(InsertSql, false, {name, value, QDateTime::currentSecsSinceEpoch()});
}

QString ENVRepo::selectENV(const QString &name)
{
    QSqlQuery query = AsyncSQLQuery::execSync(SelectSql, false, {name});
    return query.next() ? query.value(0).toString() : QString();
}

VoidFuture ENVRepo::asyncInsertENV(const QString &name, const QVariant &value)
{
    const QVariantList binds{name, valueText(value), QDateTime::currentSecsSinceEpoch()};
    return AsyncSQLQuery::run([binds] { AsyncSQLQuery::execSync(InsertSql, false, binds); });
}

QFuture<QVariant> ENVRepo::asyncSelectENV(const QString &name)
{
    return AsyncSQLQuery::read(SelectSql, {name}, [](QSqlQuery &query) {
        return query.next() ? query.value(0) : QVariant();
    });
}
