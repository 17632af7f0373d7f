#pragma once

#include <QString>

// The point's data is readable by the application's own user alone: the data
// folder is 0700, the databases (with their WAL, SHM and journal files), the
// logs and the settings file 0600, both when they are created and when a
// folder made by an older version is opened.
namespace PrivateFiles {

// Creates `dir` when missing and makes it and every file directly in it private.
void secureFolder(const QString &dir);
// Creates an SQLite database file empty when missing, so that SQLite opens
// (and gives its WAL and SHM files) the private mode; makes it and its
// companions private when they exist.
void prepareDatabase(const QString &path);
// Creates a file empty when missing, or makes an existing one private.
void prepareFile(const QString &path);

} // namespace PrivateFiles
