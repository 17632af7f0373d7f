#pragma once

#include <QString>

class QProcess;

// What a test does with a child process that does not end when told to: the
// stacks of all its threads are printed (they show where it hangs), then it
// is killed by its pid.
namespace ChildStacks {

// The back-traces of every thread of process `pid`, taken by gdb attached for
// a moment; a line saying why there are none when gdb is missing or fails.
QString of(qint64 pid);

// Turns the event loop up to `ms` until `process` ends. When it does not, prints `what` and
// its stacks as a warning, kills it and waits for that; returns whether it
// ended by itself.
bool endedOrDumped(QProcess &process, int ms, const QString &what);

} // namespace ChildStacks
