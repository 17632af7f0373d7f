#include "versionclock.h"

#include <QDateTime>

#include <atomic>

namespace {

std::atomic<VersionClock::Source> replaced{nullptr};

} // namespace

namespace VersionClock {

qint64 now()
{
    if (const Source source = replaced.load(std::memory_order_acquire))
        return source();
    return QDateTime::currentSecsSinceEpoch();
}

void setSource(Source source)
{
    replaced.store(source, std::memory_order_release);
}

} // namespace VersionClock
