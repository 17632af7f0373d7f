#pragma once

// A stop asked of the process by the system (SIGTERM at a shutdown or from a
// service manager, SIGINT or SIGQUIT from a terminal's keys, SIGHUP when its
// terminal or session goes away) ends it the way the exit button does:
// QCoreApplication::quit(), so the journal's last cycle is held, the core
// stops its services and the data folder's lock is let go, instead of the
// process dying where it stands. A second such signal ends it at once.
namespace QuitOnSignal {

// Installs the handlers; the application object must exist. Once only.
void install();

} // namespace QuitOnSignal
