#pragma once

#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QFuture>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// How every query object turns one statement into its result: the statement
// runs through AsyncSQLQuery with its values bound, and one synchronous
// continuation converts the rows. A failing statement leaves its DBException
// in the returned future.
namespace QueryPattern {

// The first row as an entity; a default-constructed entity when there is none.
template <typename T>
QFuture<T> single(const QString &sql, const QVariantList &binds)
{
    return AsyncSQLQuery::exec(sql, binds).then([](QSqlQuery query) {
        T entity;
        if (query.first())
            entity.fromSqlQuery(query);
        return entity;
    });
}

// Every row, in the order the database returns them.
template <typename T>
QFuture<QList<T>> list(const QString &sql, const QVariantList &binds)
{
    return AsyncSQLQuery::exec(sql, binds).then([](QSqlQuery query) {
        QList<T> entities;
        while (query.next()) {
            T entity;
            entity.fromSqlQuery(query);
            entities << entity;
        }
        return entities;
    });
}

} // namespace QueryPattern
