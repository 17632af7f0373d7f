#pragma once

#include <QElapsedTimer>
#include <QTest>

#include <functional>

// Turns the event loop until `done` holds or `ms` have passed; whether it holds.
inline bool waitUntil(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(10);
    return done();
}
