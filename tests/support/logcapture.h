#pragma once

#include "shared/logmessage.h"

#include <QList>
#include <QMutex>
#include <QString>

// Installs itself as the log hook for its lifetime and keeps every record.
// Captures may nest: the inner one sees the records of the outer one too.
class LogCapture
{
public:
    struct Record
    {
        QString message;
        QString file;
        QString function;
        int line = 0;
        int level = 0;
    };

    LogCapture();
    ~LogCapture();

    QList<Record> records() const;
    // Records whose message contains `needle`.
    QList<Record> matching(const QString &needle) const;
    void clear();

private:
    static void hook(const QString &message, const char *file, const char *function, int line, int level);
    LogHook m_previous;
};
