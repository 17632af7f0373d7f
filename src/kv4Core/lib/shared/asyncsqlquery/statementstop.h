#pragma once

#include <QSqlDatabase>

#include <QElapsedTimer>

#include <atomic>

struct sqlite3;

// While it lives, a statement running on the connection `db` ends with
// SQLITE_INTERRUPT (a DBException to whoever ran it) as soon as `stop` is set
// from any thread: the statement's changes are rolled back, the database stays
// as it was before it. For long passes (a purge of millions of rows, a
// VACUUM) and for the running flow, that a quit must not wait for. A wait for
// a lock another connection holds ends too (the statement fails busy at
// once), and the waits for the write lock of this process (`requested`) give
// up. The engine looks at the flag only while it runs statement steps: a
// VACUUM's last phase, copying the compacted pages back, runs none and ends
// before the statement does. Made and destroyed on the thread that owns the
// connection.
class StatementStop
{
public:
    // Instructions of the engine between two looks at the flag.
    static constexpr int CheckEvery = 1000;
    // How long a wait for a lock sleeps between two looks at the flag.
    static constexpr int BusySleepMs = 5;

    StatementStop(const QSqlDatabase &db, const std::atomic_bool &stop);
    ~StatementStop();
    StatementStop(const StatementStop &) = delete;
    StatementStop &operator=(const StatementStop &) = delete;

    // Whether a stop of this thread's work was asked for: a wait of it ends.
    static bool requested();

private:
    static int busyWait(void *self, int count);

    QSqlDatabase m_db;
    sqlite3 *m_handle;
    const std::atomic_bool &m_stop;
    // The connection's own busy time-out, given back at the end.
    int m_busyTimeoutMs = 0;
    QElapsedTimer m_busySince;
    // The stop living on this thread before this one.
    StatementStop *m_outer = nullptr;
};
