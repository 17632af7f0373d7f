#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QProcess;

// The output of a test's child processes, each in a file of its own. When the
// test function that owns them has failed, the files are kept (their folder
// is printed) and the last lines of each are printed with the failure, so a
// failure seen once under load can be read afterwards; otherwise they go
// (unless KV_KEEP_CHILD_LOGS is set).
class ChildLogs
{
public:
    ChildLogs();
    ~ChildLogs();
    ChildLogs(const ChildLogs &) = delete;
    ChildLogs &operator=(const ChildLogs &) = delete;

    // Sends the standard error of `process` (before it starts), and its
    // standard output too unless the test reads it, to the log `name`,
    // appended when a process ran under that name before.
    void capture(QProcess &process, const QString &name, bool withOutput = true);
    QString path(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QStringList m_names;
};
