#pragma once

#include "imigration.h"

#include <memory>
#include <vector>

using MigrationList = std::vector<std::unique_ptr<IMigration>>;

// The ordered list of schema steps; the order is the order of application.
MigrationList createMigrations();
// The step that creates the whole current schema on an empty database.
std::unique_ptr<IMigration> createCumulativeMigration();
