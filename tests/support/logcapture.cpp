#include "logcapture.h"

namespace {
QMutex mutex;
QList<LogCapture::Record> captured;
} // namespace

LogCapture::LogCapture() : m_previous(logHook.exchange(&LogCapture::hook))
{
    clear();
}

LogCapture::~LogCapture()
{
    logHook.store(m_previous);
}

void LogCapture::hook(const QString &message, const char *file, const char *function, int line, int level)
{
    QMutexLocker lock(&mutex);
    captured.append({message, QString::fromUtf8(file), QString::fromUtf8(function), line, level});
}

QList<LogCapture::Record> LogCapture::records() const
{
    QMutexLocker lock(&mutex);
    return captured;
}

QList<LogCapture::Record> LogCapture::matching(const QString &needle) const
{
    QList<Record> found;
    for (const Record &record : records()) {
        if (record.message.contains(needle))
            found << record;
    }
    return found;
}

void LogCapture::clear()
{
    QMutexLocker lock(&mutex);
    captured.clear();
}
