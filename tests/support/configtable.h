#pragma once

#include <QList>
#include <QString>

#include <utility>

class TestDatabase;

// Rows of the `config` table written as the back office would leave them.
namespace ConfigTable {
using Row = std::pair<QString, QString>;

void put(TestDatabase &db, const QString &key, const QString &value);
// The same on a database file that no service has opened yet (the table is
// created as the schema creates it).
void prepareFile(const QString &dbPath, const QList<Row> &rows);
} // namespace ConfigTable
