#pragma once

#include <QtGlobal>

class QSqlDatabase;

// What the logs database keeps. Records below the push level are never sent,
// and sent records are done with: both go once they are `days` old. Beyond
// that the table holds at most a cap of rows: past it the oldest go first,
// the unsent records of the push level and up last, so a back office that is
// away for long loses its oldest records before any newer one. Every call
// works on the connection it is given and deletes in batches, each one
// statement (its own transaction when none is open), so the write lock is
// never held long. Failures arrive as DBException.
class LogRetention
{
public:
    LogRetention() = delete;

    // Rows the table holds at most, unless set otherwise.
    static constexpr int DefaultMaxRows = 200000;
    // Rows deleted by one call of `trim` at most.
    static constexpr int TrimBatch = 50000;

    // Deletes the records older than `days` days that are sent or below
    // `keepLevel`; how many.
    static int removeOld(const QSqlDatabase &db, int days, int keepLevel);
    // When the table holds more than `maxRows`, deletes the oldest rows (those
    // sent or below `keepLevel` first), at most TrimBatch, towards
    // `trimTarget(maxRows)`, leaving room for the records that follow. Gives
    // the rows left.
    static qint64 trim(const QSqlDatabase &db, qint64 maxRows, int keepLevel);
    // Deletes the `count` oldest rows, those sent or below `keepLevel` first;
    // how many went, and in `unsentDropped` how many of them were unsent rows
    // of `keepLevel` and up (records the back office never got).
    static qint64 removeOldest(const QSqlDatabase &db, qint64 count, int keepLevel, qint64 *unsentDropped = nullptr);
    // Deletes old records, then trims until the table is within `maxRows`;
    // how many rows went.
    static qint64 prune(const QSqlDatabase &db, int days, int keepLevel, qint64 maxRows);

    static qint64 trimTarget(qint64 maxRows) { return maxRows - maxRows / 20; }
    static qint64 rowCount(const QSqlDatabase &db);
};
