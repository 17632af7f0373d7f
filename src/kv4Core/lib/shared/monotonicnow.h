#pragma once

#include <QtGlobal>

#include <chrono>

// Milliseconds on this machine's monotonic clock, from an arbitrary start:
// for how long ago something happened, which setting the wall clock must not
// change. Any thread.
inline qint64 monotonicNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
