#include "versionclock.h"

#include <QDateTime>

#include <atomic>

namespace {

std::atomic<VersionClock::Source> replaced{nullptr};
// The second the change open on this thread began; 0 outside a change.
thread_local qint64 changeBegan = 0;

qint64 clockNow()
{
    if (const VersionClock::Source source = replaced.load(std::memory_order_acquire))
        return source();
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

namespace VersionClock {

qint64 now()
{
    return changeBegan != 0 ? changeBegan : clockNow();
}

ChangeScope::ChangeScope()
{
    if (changeBegan != 0)
        return;
    changeBegan = clockNow();
    m_outermost = true;
}

ChangeScope::~ChangeScope()
{
    if (m_outermost)
        changeBegan = 0;
}

void setSource(Source source)
{
    replaced.store(source, std::memory_order_release);
}

} // namespace VersionClock
