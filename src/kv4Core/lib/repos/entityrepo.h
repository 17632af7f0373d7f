#pragma once

#include "entities/versionedentity.h"
#include "repos/versionclock.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <functional>

// Writes entities into the point database. The statement is a plain INSERT;
// the tables written this way declare their key ON CONFLICT REPLACE, so a row
// whose key is stored replaces the stored row whole. Values are bound. A list
// is written atomically: either every row is stored or none is.
//
// A record of a versioned table is written one of two ways, chosen by name:
// a change this terminal makes (`insertChange`) becomes a later version than
// the one stored, and rows taken as they are (`insertAsGiven`: a peer's or the
// back office's versions, prepared data) keep theirs. The plain `insert` does
// not take them, so a flow cannot write a version by mistake that its peers
// would order before the one it replaces.
class EntityRepo
{
public:
    EntityRepo() = delete;

    template <typename T>
        requires(!VersionedEntity<T>)
    static QFuture<void> insert(const QList<T> &entities)
    {
        return insertAsGiven(entities);
    }

    template <typename T>
        requires(!VersionedEntity<T>)
    static QFuture<void> insert(const T &entity)
    {
        return insertAsGiven(entity);
    }

    template <typename T>
    static QFuture<void> insertAsGiven(const QList<T> &entities)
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
    static QFuture<void> insertAsGiven(const T &entity)
    {
        return write(entity.tableName(), entity.columns(), {entity.bindValues()});
    }

    // A change this terminal makes to records of a versioned table. Each is
    // stamped with the time of the change before it is written: its
    // "updated_at" becomes the version clock's second (VersionClock), or one
    // second past the stored record's (or past the same record's earlier
    // place in the list) when that is not earlier. The time the entity
    // carries in is never used: a change is never older than the moment it
    // is made, and this terminal's successive changes of a record keep the
    // order it made them in on every terminal, within one second too and
    // whatever the clocks of the terminals whose versions it replaces. The
    // entities carry their stamps when this returns: journal them from these.
    // Runs at once on the calling thread's connection (a flow's, inside its
    // transaction); throws DBException.
    template <VersionedEntity T>
    static void insertChange(QList<T> &entities)
    {
        insertChange(entities, {});
    }

    // The same, where the caller has read the stored versions of some of the
    // records in this transaction (uuid -> "updated_at"): only the others are
    // read here.
    template <VersionedEntity T>
    static void insertChange(QList<T> &entities, const QHash<QString, qint64> &known)
    {
        if (entities.isEmpty())
            return;
        QStringList uuids;
        uuids.reserve(entities.size());
        for (const T &entity : std::as_const(entities)) {
            if (!known.contains(entity.uuidValue()))
                uuids << entity.uuidValue();
        }
        QHash<QString, qint64> latest = known;
        if (!uuids.isEmpty())
            latest.insert(storedVersions(entities.first().tableName(), uuids));
        const qint64 now = VersionClock::now();
        for (T &entity : entities) {
            const auto stored = latest.constFind(entity.uuidValue());
            entity.setUpdatedAt(stored != latest.cend() ? std::max(now, *stored + 1) : now);
            latest.insert(entity.uuidValue(), entity.updatedAtValue());
        }
        insertAsGivenSync(entities);
    }

    template <VersionedEntity T>
    static void insertChange(T &entity)
    {
        QList<T> one{entity};
        insertChange(one);
        entity = one.first();
    }

    // Deletes the order with every record of it (OrderTables) but those a
    // removal keeps, deleted rows included, children first; stops at the
    // first failing statement and carries its DBException. Run it inside the
    // removal's transaction.
    static QFuture<void> deleteOrderWithContent(const QString &orderUuid);

    // Writes the list as given at once on the calling thread's connection,
    // atomically, taking the values of one entity at a time; throws DBException.
    template <typename T>
    static void insertAsGivenSync(const QList<T> &entities)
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
    // The "updated_at" of the stored records of `table` among `uuids`, read at
    // once on the calling thread's connection. `table` is an entity's own name.
    static QHash<QString, qint64> storedVersions(const QString &table, const QStringList &uuids);
};
