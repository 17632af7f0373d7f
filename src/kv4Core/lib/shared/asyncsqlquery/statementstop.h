#pragma once

#include <QSqlDatabase>

#include <atomic>

struct sqlite3;

// While it lives, a statement running on the connection `db` ends with
// SQLITE_INTERRUPT (a DBException to whoever ran it) as soon as `stop` is set
// from any thread: the statement's changes are rolled back, the database stays
// as it was before it. For long passes (a purge of millions of rows, a
// VACUUM) that a quit must not wait for. The engine looks at the flag only
// while it runs statement steps: a VACUUM's last phase, copying the compacted
// pages back, runs none and ends before the statement does. Made and
// destroyed on the thread that owns the connection.
class StatementStop
{
public:
    // Instructions of the engine between two looks at the flag.
    static constexpr int CheckEvery = 1000;

    StatementStop(const QSqlDatabase &db, const std::atomic_bool &stop);
    ~StatementStop();
    StatementStop(const StatementStop &) = delete;
    StatementStop &operator=(const StatementStop &) = delete;

private:
    sqlite3 *m_handle;
};
