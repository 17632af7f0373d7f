/*
 * Cuts the application's migration list to its first entries and runs them as one migration.
 */
#include "olderschema.h"

OlderSchema::OlderSchema(int steps) : m_steps(firstSteps(steps)) {}

MigrationList OlderSchema::firstSteps(int steps)
{
    MigrationList all = createMigrations();
    // Clamped: -1 gives no steps, a number too large the whole list.
    all.resize(std::min<size_t>(size_t(std::max(steps, 0)), all.size()));
    return all;
}

bool OlderSchema::up(const QSqlDatabase &db)
{
    for (const std::unique_ptr<IMigration> &step : m_steps) {
        if (!step->up(db))
            return false;
    }
    return true;
}

bool OlderSchema::down(const QSqlDatabase &)
{
    return true;
}
