#pragma once

class QString;

#include <cstdlib>

// The one way the process ends at once, without its teardown: for a quit
// that cannot wait any longer for work that ignores its interruption (and
// whose services it must not free under it), and for a display gone from
// under the window. The reason is written before the process ends, since the
// threads that print and store the records in the background are killed with
// it: straight to standard error, and as a fatal record, which the log
// service prints and stores in the logs database before the call returns.
[[noreturn]] void forcedExit(const char *function, const QString &reason, int exitCode = EXIT_FAILURE);
