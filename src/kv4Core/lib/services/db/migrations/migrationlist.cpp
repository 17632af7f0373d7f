#include "migrationlist.h"

#include "cumulativemigration.h"

MigrationList createMigrations()
{
    MigrationList list;
    return list;
}

std::unique_ptr<IMigration> createCumulativeMigration()
{
    return std::make_unique<CumulativeMigration>();
}
