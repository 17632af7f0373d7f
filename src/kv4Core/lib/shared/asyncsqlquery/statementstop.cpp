#include "statementstop.h"

#include "shared/asyncsqlquery/sqlitestatement.h"

#include <sqlite3.h>

namespace {

int stopRequested(void *flag)
{
    return static_cast<const std::atomic_bool *>(flag)->load() ? 1 : 0;
}

} // namespace

StatementStop::StatementStop(const QSqlDatabase &db, const std::atomic_bool &stop)
    : m_handle(SqliteStatement::handleOf(db))
{
    if (m_handle)
        sqlite3_progress_handler(m_handle, CheckEvery, stopRequested,
                                 const_cast<void *>(static_cast<const void *>(&stop)));
}

StatementStop::~StatementStop()
{
    if (m_handle)
        sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
}
