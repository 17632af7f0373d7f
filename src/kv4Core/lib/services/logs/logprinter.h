#pragma once

#include <QByteArray>

// Standard output of the log records. `print` queues a whole line and returns
// at once; one thread of its own writes whatever has gathered in one write,
// so no caller waits on the terminal, pipe or journal behind standard output,
// nor on another caller's write. Lines keep the order they were queued in.
// The thread sleeps while nothing is queued; at exit it writes what is left.
// Should standard output stop taking lines, at most `MaxQueued` wait and the
// rest are counted and let go, with one line that says how many.
class LogPrinter
{
public:
    static constexpr int MaxQueued = 100000;

    static void print(QByteArray line);
    // Writes every line queued before, then this one, before returning: for a
    // record after which the process may end at once.
    static void printNow(const QByteArray &line);
    // Returns once every line queued before the call is written.
    static void flush();
};
