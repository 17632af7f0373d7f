#include "quitonsignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may only write: the byte wakes the event loop, which quits.
int wakeFds[2] = {-1, -1};

// Every signal whose default ends the process and that is sent to ask it to
// end: a service manager's or a shutdown's stop, a terminal's interrupt,
// quit key or hang-up.
constexpr int StopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr int StopSignalCount = int(std::size(StopSignals));
// Which of them the process takes as a quit: one it was started ignoring
// (nohup, a shell's background job) it goes on ignoring.
bool taken[StopSignalCount] = {};

extern "C" void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[0], &byte, 1);
    // Asked twice, by any of them, the process ends where it stands.
    for (int i = 0; i < StopSignalCount; ++i)
        if (taken[i])
            ::signal(StopSignals[i], SIG_DFL);
}

} // namespace

namespace QuitOnSignal {

void install()
{
    if (wakeFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0)
        return;
    ::fcntl(wakeFds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(wakeFds[1], F_SETFL, O_NONBLOCK);
    auto *notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(wakeFds[1], bytes, sizeof bytes) == qint64(sizeof bytes)) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < StopSignalCount; ++i) {
        struct sigaction inherited = {};
        ::sigaction(StopSignals[i], nullptr, &inherited);
        taken[i] = inherited.sa_handler != SIG_IGN;
    }
    for (int i = 0; i < StopSignalCount; ++i)
        if (taken[i])
            ::sigaction(StopSignals[i], &action, nullptr);
}

} // namespace QuitOnSignal
