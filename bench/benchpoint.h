#pragma once

#include "services/db/dbservice.h"
#include "services/db/migrations/migrationlist.h"

#include <QTemporaryDir>

// A point database in a folder of its own, migrated as the application's
// and open on this thread, for as long as the object lives.
struct BenchPoint
{
    QTemporaryDir dir;
    DBService service{dir.filePath(QStringLiteral("point.db")), createMigrations(), createCumulativeMigration()};

    BenchPoint() { service.run(); }
    QSqlDatabase database() { return service.database(); }
};
