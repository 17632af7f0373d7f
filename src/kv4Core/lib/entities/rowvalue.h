#pragma once

#include <QVariant>

class QSqlQuery;

// Column access for the entities that read named columns one by one.

// The named column of the query's current row; an invalid QVariant when the row has no such column.
QVariant rowValue(const QSqlQuery &query, const char *column);
// A flag whose NULL (or missing) column means true.
bool nullAsTrue(const QVariant &value);
