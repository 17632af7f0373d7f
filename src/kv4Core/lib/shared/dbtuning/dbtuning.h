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

// Runs "BEGIN IMMEDIATE" on db on any thread. While another writer holds the
// lock it waits: each try waits the connection's busy time-out, and a try that
// still finds the database busy is repeated until `writeWaitMs` have passed.
// Any other error (and the busy one past that bound) is logged and returned.
QSqlError beginImmediateWaiting(const QSqlDatabase &db);

// How long a writer waits for the write lock in all before it gives up
// (default 60 s); tests shorten it. Returns the previous bound.
int setWriteWaitMs(int ms);
int writeWaitMs();

// True for the errors of a database locked by another writer.
bool isBusy(const QSqlError &error);

// How a fold of the write-ahead log ended.
enum class Folded { Emptied, Busy, Failed };

// Folds the write-ahead log back into the database file and empties it,
// waiting at most `waitMs` (in place of the connection's busy time-out, which
// holds again afterwards) for the readers and the writer in its way. One still
// there leaves the log folded as far as it can be: Busy. A failed statement
// gives Failed and its error in `error`.
Folded fold(const QSqlDatabase &db, int waitMs, QSqlError *error = nullptr);

// How long `checkpoint` waits for a reader in its way.
constexpr int CheckpointWaitMs = 500;

// Folds the write-ahead log back into the database file and empties it, as
// `fold` does with `CheckpointWaitMs`, and logs how it went.
void checkpoint(const QSqlDatabase &db, const QString &label);

} // namespace DbTuning
