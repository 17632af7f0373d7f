/*
 * Collects log records from any thread into one mutex-guarded list that all live captures share,
 * so clearing through one capture empties it for the others too.
 */
#include "logcapture.h"

namespace {
QMutex mutex;
QList<LogCapture::Record> captured;
// Captures alive: the records are cleared only by the outermost one.
int depth = 0;
} // namespace

LogCapture::LogCapture() : m_previous(logHook.exchange(&LogCapture::hook))
{
    QMutexLocker lock(&mutex);
    if (depth++ == 0)
        captured.clear();
}

LogCapture::~LogCapture()
{
    // Puts back the hook found at construction, so nested captures must end in reverse order.
    logHook.store(m_previous);
    QMutexLocker lock(&mutex);
    --depth;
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
    // Walks the copy that records() returns; holding the mutex here would deadlock, as records()
    // locks it itself.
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
