#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Files, folders and real 7z archives for the updater's tests.

// Writes `content` to `path`, making its folders; whether all of it was written.
bool writeFile(const QString &path, const QByteArray &content);

// A real 7z archive of the given files (paths relative to the archive's top).
// A value starting with "->" makes a symbolic link to the rest of it instead;
// one starting with "#!" is a script, made executable.
bool make7z(const QString &archive, const QMap<QString, QByteArray> &files);

// A real 7z archive holding the folder `folder` with one file `file` of `content`.
bool make7z(const QString &archive, const QString &folder, const QString &file, const QByteArray &content);

// Every file under `root` with its content, by relative path; a link is given
// as "->" and its target, unfollowed.
QMap<QString, QByteArray> tree(const QString &root);

QByteArray randomBytes(int size);
