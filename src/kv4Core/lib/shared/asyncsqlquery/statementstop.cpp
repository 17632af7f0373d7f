#include "statementstop.h"

#include "shared/asyncsqlquery/sqlitestatement.h"

#include <sqlite3.h>

#include <utility>

namespace {

thread_local StatementStop *t_innermost = nullptr;

int stopRequested(void *flag)
{
    return static_cast<const std::atomic_bool *>(flag)->load() ? 1 : 0;
}

int busyTimeoutOf(sqlite3 *handle)
{
    sqlite3_stmt *statement = nullptr;
    int ms = 0;
    if (sqlite3_prepare_v2(handle, "PRAGMA busy_timeout", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        ms = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return ms;
}

} // namespace

StatementStop::StatementStop(const QSqlDatabase &db, const std::atomic_bool &stop)
    : m_db(db), m_handle(SqliteStatement::handleOf(db)), m_stop(stop)
{
    m_outer = std::exchange(t_innermost, this);
    if (!m_handle)
        return;
    m_busyTimeoutMs = busyTimeoutOf(m_handle);
    sqlite3_progress_handler(m_handle, CheckEvery, stopRequested, const_cast<void *>(static_cast<const void *>(&stop)));
    sqlite3_busy_handler(m_handle, busyWait, this);
}

StatementStop::~StatementStop()
{
    t_innermost = m_outer;
    // A connection closed meanwhile (the database reopened under it) took its handlers with it.
    if (!m_handle || !m_db.isOpen() || SqliteStatement::handleOf(m_db) != m_handle)
        return;
    sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
    sqlite3_busy_timeout(m_handle, m_busyTimeoutMs);
    // A stop of the same connection made before this one holds it again.
    for (StatementStop *outer = m_outer; outer; outer = outer->m_outer) {
        if (outer->m_handle == m_handle) {
            sqlite3_progress_handler(m_handle, CheckEvery, stopRequested,
                                     const_cast<void *>(static_cast<const void *>(&outer->m_stop)));
            sqlite3_busy_handler(m_handle, busyWait, outer);
            break;
        }
    }
}

bool StatementStop::requested()
{
    for (const StatementStop *stop = t_innermost; stop; stop = stop->m_outer) {
        if (stop->m_stop.load())
            return true;
    }
    return false;
}

int StatementStop::busyWait(void *self, int count)
{
    // The connection's busy time-out, in short sleeps that look at the flag.
    auto *stop = static_cast<StatementStop *>(self);
    if (count == 0)
        stop->m_busySince.start();
    if (stop->m_stop.load() || stop->m_busySince.elapsed() >= stop->m_busyTimeoutMs)
        return 0;
    sqlite3_sleep(BusySleepMs);
    return 1;
}
