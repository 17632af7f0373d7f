#pragma once

#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QFuture>
#include <QList>
#include <QStringList>
#include <QVariantList>

#include <functional>

// Writes entities into the point database. The statement is a plain INSERT;
// the tables written this way declare their key ON CONFLICT REPLACE, so a row
// whose key is stored replaces the stored row whole. Values are bound. A list
// is written atomically: either every row is stored or none is.
class EntityRepo
{
public:
    EntityRepo() = delete;

    template <typename T>
    static QFuture<void> insert(const QList<T> &entities)
    {
        if (entities.isEmpty())
            return QtFuture::makeReadyFuture();
        QList<QVariantList> rows;
        rows.reserve(entities.size());
        for (const T &entity : entities)
            rows << entity.bindValues();
        return write(entities.first().tableName(), entities.first().columns(), std::move(rows));
    }

    template <typename T>
    static QFuture<void> insert(const T &entity)
    {
        return write(entity.tableName(), entity.columns(), {entity.bindValues()});
    }

    // Deletes the order with its receipts, their items and the items' recipe
    // changes (deleted rows included), children first; stops at the first
    // failing statement and carries its DBException.
    static QFuture<void> deleteOrderWithContent(const QString &orderUuid);

    // Writes the list at once on the calling thread's connection, atomically,
    // taking the values of one entity at a time; throws DBException.
    template <typename T>
    static void insertSync(const QList<T> &entities)
    {
        if (!entities.isEmpty())
            writeEachSync(entities.first().tableName(), entities.first().columns(), entities.size(),
                          [&entities](qsizetype i) { return entities.at(i).bindValues(); });
    }

    // Runs at once on the calling thread's connection; throws DBException.
    static void writeSync(const QString &table, const QStringList &columns,
                          const QList<QVariantList> &rows);
    // The same for `count` rows whose values `rowAt` gives by position.
    static void writeEachSync(const QString &table, const QStringList &columns, qsizetype count,
                              const std::function<QVariantList(qsizetype)> &rowAt);

private:
    static QFuture<void> write(const QString &table, const QStringList &columns,
                               QList<QVariantList> rows);
};
