#pragma once

#include "logic/querytext.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QFuture>
#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

// How every query object turns one statement into its result: the statement
// runs through AsyncSQLQuery with its values bound, and its rows are converted
// into plain values on the thread that ran it, in the same piece of work. A
// failing statement leaves its DBException in the returned future.
namespace QueryPattern {

// Ends a read that stopped before its last row. A statement left open keeps
// its connection's read snapshot, and a later write on that connection then
// fails at once with "database is locked" whenever another connection has
// written since; finishing it lets the write wait for its turn instead.
inline void finishRead(QSqlQuery &query)
{
    query.finish();
}

// The first row as an entity; a default-constructed entity when there is none.
template <typename T>
QFuture<T> single(const QString &sql, const QVariantList &binds)
{
    return AsyncSQLQuery::read(sql, binds, [](QSqlQuery &query) {
        T entity;
        if (query.first())
            entity.fromSqlQuery(query);
        finishRead(query);
        return entity;
    });
}

// Every row as an entity that reads a row through the columns it matched once
// for the statement (rowColumns and fromSqlRow): the same entities as `list`,
// without looking the columns up again for each row. Room for `expectedRows`
// entities is taken at once (a reload passes the size of the list it replaces).
template <typename T>
QFuture<QList<T>> listByShape(const QString &sql, const QVariantList &binds, qsizetype expectedRows = 0)
{
    return AsyncSQLQuery::readForward(sql, binds, [expectedRows](QSqlQuery &query) {
        QList<T> entities;
        entities.reserve(expectedRows);
        const QList<int> columns = T().rowColumns(query.record());
        while (query.next())
            entities.emplace_back().fromSqlRow(query, columns);
        return entities;
    });
}

// An entity that can match a statement's columns once and then read each row
// through them (fromSqlQuery does both for every row).
template <typename T>
concept ReadsByShape = requires(T entity, const QSqlRecord &record, const QSqlQuery &query, const QList<int> &columns) {
    entity.rowColumns(record);
    entity.fromSqlRow(query, columns);
};

// Every row, in the order the database returns them. An entity that reads by
// shape matches the columns once for the statement, not once for every row.
template <typename T>
QFuture<QList<T>> list(const QString &sql, const QVariantList &binds)
{
    if constexpr (ReadsByShape<T>) {
        return listByShape<T>(sql, binds);
    } else {
        return AsyncSQLQuery::readForward(sql, binds, [](QSqlQuery &query) {
            QList<T> entities;
            while (query.next()) {
                T entity;
                entity.fromSqlQuery(query);
                entities.append(std::move(entity));
            }
            return entities;
        });
    }
}

template <typename T>
QFuture<T> single(const BoundSql &statement)
{
    return single<T>(statement.sql, statement.binds);
}

template <typename T>
QFuture<QList<T>> list(const BoundSql &statement)
{
    return list<T>(statement.sql, statement.binds);
}

// A value computed from the first row by `read`; `noRow` when there is none.
template <typename T, typename Read>
QFuture<T> firstRow(const BoundSql &statement, const T &noRow, Read read)
{
    return AsyncSQLQuery::read(statement.sql, statement.binds, [noRow, read](QSqlQuery &query) {
        const T value = query.first() ? T(read(query)) : noRow;
        finishRead(query);
        return value;
    });
}

// The named column of the first row converted by `convert`; `noRow` when there is none.
template <typename T, typename Convert>
QFuture<T> column(const BoundSql &statement, const QString &name, const T &noRow, Convert convert)
{
    return firstRow<T>(statement, noRow,
                       [name, convert](const QSqlQuery &query) { return convert(query.value(name)); });
}

inline QFuture<int> intColumn(const BoundSql &statement, const QString &name)
{
    return column<int>(statement, name, 0, [](const QVariant &v) { return v.toInt(); });
}

inline QFuture<bool> boolColumn(const BoundSql &statement, const QString &name)
{
    return column<bool>(statement, name, false, [](const QVariant &v) { return v.toBool(); });
}

// True when the named count of the first row is above 0.
inline QFuture<bool> countAboveZero(const BoundSql &statement, const QString &name)
{
    return column<bool>(statement, name, false, [](const QVariant &v) { return v.toInt() > 0; });
}

inline QFuture<QString> textColumn(const BoundSql &statement, const QString &name, const QString &noRow = QString())
{
    return column<QString>(statement, name, noRow, [](const QVariant &v) { return v.toString(); });
}

} // namespace QueryPattern
