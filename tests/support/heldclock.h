#pragma once

#include "repos/versionclock.h"

#include <atomic>

// This terminal's own clock, as the version clock reads it, held at the
// second a test sets and moved only by the test; the wall clock again, with
// no offset, once it goes. One at a time.
class HeldClock
{
public:
    explicit HeldClock(qint64 at)
    {
        s_held = at;
        VersionClock::setSource(&heldNow);
    }
    ~HeldClock() { VersionClock::setSource(nullptr); }
    HeldClock(const HeldClock &) = delete;
    HeldClock &operator=(const HeldClock &) = delete;

    void set(qint64 at) { s_held = at; }

private:
    static qint64 heldNow() { return s_held.load(); }

    static inline std::atomic<qint64> s_held{0};
};
