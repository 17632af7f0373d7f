#include "versionclock.h"

#include "shared/logmessage.h"

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

std::atomic<VersionClock::Source> replaced{nullptr};
std::atomic<qint64> correction{0};
// An exchange has measured the offset since the start: a kept one no longer counts.
std::atomic<bool> measuredHere{false};
// Orders a measurement against the taking of a kept offset.
std::mutex offsetMoves;
// The latest second now() has given: it never gives an earlier one.
std::atomic<qint64> latestGiven{0};
// The second the change open on this thread began; 0 outside a change.
thread_local qint64 changeBegan = 0;

qint64 correctedNow()
{
    const qint64 corrected = VersionClock::wallNow() + correction.load(std::memory_order_acquire);
    qint64 latest = latestGiven.load(std::memory_order_acquire);
    while (corrected > latest && !latestGiven.compare_exchange_weak(latest, corrected, std::memory_order_acq_rel))
        ;
    return std::max(corrected, latest);
}

} // namespace

namespace VersionClock {

qint64 now()
{
    return changeBegan != 0 ? changeBegan : correctedNow();
}

qint64 wallNow()
{
    if (const Source source = replaced.load(std::memory_order_acquire))
        return source();
    return QDateTime::currentSecsSinceEpoch();
}

qint64 offset()
{
    return correction.load(std::memory_order_acquire);
}

bool measure(qint64 serverTime, qint64 roundTripMs)
{
    if (serverTime <= 0 || roundTripMs < 0 || roundTripMs > MaxRoundTripMs)
        return false;
    // Both clocks give whole seconds; the back office read its own about half way.
    const qint64 halfTrip = (roundTripMs + 1000) / 2000;
    const qint64 measured = serverTime - (wallNow() - halfTrip);
    if (std::abs(measured) > MaxOffsetSeconds) {
        KV_LOG(LogWarning, "VersionClock::measure",
               "[CLOCK] op=measure status=refused offset=" << measured << " max=" << MaxOffsetSeconds);
        return false;
    }
    const std::lock_guard lock(offsetMoves);
    measuredHere.store(true, std::memory_order_release);
    const qint64 uncertainty = 1 + halfTrip;
    const qint64 was = correction.load(std::memory_order_acquire);
    if (std::abs(measured - was) <= uncertainty)
        return false;
    correction.store(measured, std::memory_order_release);
    KV_LOG(LogInfo, "VersionClock::measure",
           "[CLOCK] op=measure status=moved offset=" << measured << " was=" << was << " round_trip_ms=" << roundTripMs);
    return true;
}

bool restore(qint64 keptOffset)
{
    const std::lock_guard lock(offsetMoves);
    if (measuredHere.load(std::memory_order_acquire))
        return false;
    if (std::abs(keptOffset) > MaxOffsetSeconds) {
        KV_LOG(LogWarning, "VersionClock::restore",
               "[CLOCK] op=restore status=refused offset=" << keptOffset << " max=" << MaxOffsetSeconds);
        return false;
    }
    correction.store(keptOffset, std::memory_order_release);
    KV_LOG(LogInfo, "VersionClock::restore", "[CLOCK] op=restore status=ok offset=" << keptOffset);
    return true;
}

ChangeScope::ChangeScope()
{
    if (changeBegan != 0)
        return;
    changeBegan = correctedNow();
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
    correction.store(0, std::memory_order_release);
    measuredHere.store(false, std::memory_order_release);
    latestGiven.store(0, std::memory_order_release);
}

} // namespace VersionClock
