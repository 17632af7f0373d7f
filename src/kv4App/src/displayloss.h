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

// A display that cannot be opened as the program starts ends it in the same
// way, before anything else has started: the log line "[APP] op=display
// status=unavailable" with the display asked for and what Qt's platform said,
// and `ExitCode`, in place of the abort with which Qt ends a program whose
// platform found no display.
// Watched while the application object is made, on the main thread: from
// `watchStart` to `endStartWatch`.
void watchStart();
void endStartWatch();

// Watches Qt's messages from above the handler in place (the log service's),
// which still gets every message first. The main thread, once the core exists.
void install();
// Gives the messages back to the handler in place before `install`.
void uninstall();

} // namespace DisplayLoss
