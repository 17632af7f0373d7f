#pragma once

// The X display the window is shown on going away (its server ended, the
// connection to it cut) ends the program at once with the fatal log line
// "[APP] op=display status=lost" and exit code `ExitCode`, after the pool's
// work under way has had a moment to finish. Left to itself, Qt's X11
// platform says "The X11 connection broke" and calls exit() from inside the
// event loop (or from Xlib's fatal I/O handler, on the render thread): the
// static destructors then run under live threads and windows, and the
// process may die of it with a crash dump. Nothing committed is lost either
// way: a write cut short is rolled back as after a power cut, and the unsent
// journal goes at the next start.
namespace DisplayLoss {

constexpr int ExitCode = 3;

// Watches Qt's messages from above the handler in place (the log service's),
// which still gets every message first. The main thread, once the core exists.
void install();
// Gives the messages back to the handler in place before `install`.
void uninstall();

} // namespace DisplayLoss
