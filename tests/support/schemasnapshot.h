#pragma once

#include <QMap>
#include <QSqlDatabase>
#include <QStringList>

// What a test compares between two databases.
class SchemaSnapshot
{
public:
    // table -> column -> "type|notnull|pk" (positions left out).
    using Columns = QMap<QString, QMap<QString, QString>>;

    // Every table's columns as `pragma_table_info` gives them.
    static Columns columns(const QSqlDatabase &db);
    // table -> column -> declared default (NULL as "<null>").
    static Columns defaults(const QSqlDatabase &db);
    // table -> the column lists of its unique indexes, sorted.
    static QMap<QString, QStringList> uniqueKeys(const QSqlDatabase &db);
    // Every schema object and every row of every table, one line each: two
    // equal dumps mean the database is unchanged.
    static QStringList dump(const QSqlDatabase &db);
    // The names of the tables, sorted (SQLite's own left out).
    static QStringList tables(const QSqlDatabase &db);
    // The rows of `migrations`, in the order they were written.
    static QStringList recordedNames(const QSqlDatabase &db);
};
