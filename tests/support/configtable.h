#pragma once

#include <QString>

class TestDatabase;

// The `config` table of the point database, created when the schema in use lacks
// it, and rows written into it as the back office would leave them.
namespace ConfigTable {
void ensure(TestDatabase &db);
void put(TestDatabase &db, const QString &key, const QString &value);
} // namespace ConfigTable
