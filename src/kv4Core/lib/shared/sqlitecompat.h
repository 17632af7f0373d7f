#pragma once

#include <QString>

// What the statements need of the SQLite engine that the driver runs on. The
// aggregate STRING_AGG(value, separator) exists from SQLite 3.44 on; on an
// older engine a statement runs with group_concat(value, separator) in its
// place, which gathers the same values, skips NULLs alike and gives NULL for
// no value, in no defined order either.
namespace SqliteCompat {

// 3.44.0 as sqlite_version() numbers it (major * 1000000 + minor * 1000 + patch).
constexpr int StringAggVersion = 3044000;

// "3.40.1" -> 3040001; 0 for a text that is not a version.
int versionNumber(const QString &version);
// `sql` as an engine of that version runs it.
QString forVersion(const QString &sql, int versionNumber);
// The engine's version, asked once with sqlite_version() on the calling
// thread's connection (call it off the main thread, inside database work).
int engineVersion();
// `sql` as this engine runs it.
QString adapted(const QString &sql);

} // namespace SqliteCompat
