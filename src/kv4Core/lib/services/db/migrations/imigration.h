#pragma once

#include <QSqlDatabase>
#include <QString>

// One step of the point database schema. `name()` is the key recorded in the
// `migrations` table once the step is applied; released names never change.
class IMigration
{
public:
    virtual ~IMigration() = default;

    virtual QString name() const = 0;
    // Applies the step on `db`; true on success.
    virtual bool up(const QSqlDatabase &db) = 0;
    // Undoes the step on `db`.
    virtual bool down(const QSqlDatabase &db) = 0;
};
