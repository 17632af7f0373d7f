#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <QVariantList>

class QSqlRecord;
struct sqlite3;
struct sqlite3_stmt;

// One statement prepared straight on the SQLite connection under the calling
// thread's Qt connection (the same connection, so inside the same transaction),
// run many times with fresh values. It binds a value as Qt's SQLite driver
// does: a null variant, a null text, a null byte array, an invalid date-time
// or time and a null date are NULL; an empty text is ''; an int or a bool is
// an integer, a long long or an unsigned int a 64-bit integer, a double a
// real, a byte array a blob, a date-time ISO text with milliseconds, a time
// "hh:mm:ss.zzz", anything else its text. A column reads back as Qt reads it:
// an integer as a long long, a real as a double, a blob as a byte array, NULL
// as a null text, any other value as text. The point of it is speed: Qt names
// every bound value and caches every row read.
//
// Used on the thread that made it only; a failure is logged and thrown as
// DBException, with the texts and codes Qt's driver gives.
class SqliteStatement
{
public:
    // Prepares `sql` on the calling thread's connection to the point database,
    // or to the logs database with `isLog`.
    SqliteStatement(const QString &sql, bool isLog);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Binds `values` in order, one for each '?', and runs the statement up to
    // its first row or its end.
    void exec(const QVariantList &values);
    // Whether the statement stands on a row.
    bool atRow() const { return m_atRow; }
    // Moves to the next row; at the end the statement lets its read go.
    void next();

    int columnCount() const;
    // The columns by name, for working out where an entity's fields are.
    QSqlRecord record() const;
    // The value of the current row's column.
    QVariant value(int column) const;

    // `count` marks for a list of bound values: "?,?,?".
    static QString placeholders(qsizetype count);
    // The SQLite connection under a Qt connection; null when it is not SQLite's.
    static sqlite3 *handleOf(const QSqlDatabase &db);

private:
    void step();
    [[noreturn]] void fail(const QSqlError &error) const;
    QSqlError engineError(const char *what, QSqlError::ErrorType type, int code) const;

    QString m_sql;
    bool m_isLog;
    QSqlDatabase m_db;
    sqlite3 *m_handle = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    // The values bound now: a text is bound in place, so it lives as long as the run.
    QVariantList m_bound;
    bool m_atRow = false;
};

// Writes the failure record of a statement that failed at `stage` (the record
// every statement of AsyncSQLQuery writes) and throws the error as DBException.
[[noreturn]] void failStatement(const char *stage, bool isLog, const QSqlDatabase &db, const QSqlError &error,
                                bool prepared, const QString &sql);
