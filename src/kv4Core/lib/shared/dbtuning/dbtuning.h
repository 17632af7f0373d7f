#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The few SQLite settings and transaction rules of the system, in one place.
namespace DbTuning {

// Switches a freshly opened database to write-ahead logging.
void applyPragmas(const QSqlDatabase &db);

// Opens a write transaction that takes the write lock at once. On the main
// thread nothing is opened (work there runs in autocommit mode).
QSqlError beginImmediate(const QSqlDatabase &db);

// Folds the write-ahead log back into the database file and empties it.
void checkpoint(const QSqlDatabase &db, const QString &label);

} // namespace DbTuning
