#pragma once

#include <QDeadlineTimer>
#include <QTest>

#include <functional>

// Turns the event loop until `done` holds or `ms` have passed; whether it held.
// The answer is the check that ended the wait: `done` is not asked again after
// it held, since what it reads (a terminal's answer, a count) may have moved on.
inline bool waitUntil(const std::function<bool()> &done, int ms = 5000, int pollMs = 10)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(pollMs);
    }
}
