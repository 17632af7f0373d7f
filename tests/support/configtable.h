#pragma once

#include <QList>
#include <QString>

#include <utility>

class TestDatabase;

// The `config` table of the point database, created when the schema in use lacks
// it, and rows written into it as the back office would leave them.
namespace ConfigTable {
using Row = std::pair<QString, QString>;

void ensure(TestDatabase &db);
void put(TestDatabase &db, const QString &key, const QString &value);
// The same on a database file that no service has open yet.
void prepareFile(const QString &dbPath, const QList<Row> &rows);
} // namespace ConfigTable
