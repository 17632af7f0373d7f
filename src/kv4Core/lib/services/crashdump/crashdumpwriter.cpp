#include "crashdumpwriter.h"

#include <QByteArray>

#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr size_t PathCapacity = 4096;
constexpr size_t HeaderCapacity = 512;
constexpr int MaxFrames = 64;

// Everything the handler reads is prepared here beforehand: it may not allocate.
char folder[PathCapacity];
char header[HeaderCapacity];
struct sigaction previous[NSIG];
bool installed = false;
volatile sig_atomic_t writing = 0;
// A stack of its own for the handler, so that a stack overflow can still be reported.
alignas(16) char alternateStack[64 * 1024];

size_t appendText(char *out, size_t at, size_t capacity, const char *text)
{
    while (*text && at + 1 < capacity)
        out[at++] = *text++;
    out[at] = '\0';
    return at;
}

size_t appendNumber(char *out, size_t at, size_t capacity, unsigned long long value)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0 && at + 1 < capacity)
        out[at++] = digits[--count];
    out[at] = '\0';
    return at;
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "signal";
    }
}

void writeAll(int fd, const char *text, size_t size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, text, size);
        if (done <= 0)
            return;
        text += done;
        size -= size_t(done);
    }
}

void writeDump(int signal)
{
    const unsigned long long now = static_cast<unsigned long long>(::time(nullptr));
    const unsigned long long pid = static_cast<unsigned long long>(::getpid());
    char path[PathCapacity + 64];
    size_t at = appendText(path, 0, sizeof path, folder);
    ::mkdir(path, 0700);
    at = appendText(path, at, sizeof path, "/crash-");
    at = appendNumber(path, at, sizeof path, now);
    at = appendText(path, at, sizeof path, "-");
    at = appendNumber(path, at, sizeof path, pid);
    appendText(path, at, sizeof path, CrashDumpWriter::Suffix);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char head[256];
    size_t size = appendText(head, 0, sizeof head, "signal ");
    size = appendNumber(head, size, sizeof head, static_cast<unsigned long long>(signal));
    size = appendText(head, size, sizeof head, " ");
    size = appendText(head, size, sizeof head, signalName(signal));
    size = appendText(head, size, sizeof head, "\ntime ");
    size = appendNumber(head, size, sizeof head, now);
    size = appendText(head, size, sizeof head, "\npid ");
    size = appendNumber(head, size, sizeof head, pid);
    size = appendText(head, size, sizeof head, "\n");
    writeAll(fd, head, size);
    writeAll(fd, header, std::strlen(header));
    writeAll(fd, "backtrace\n", 10);
    void *frames[MaxFrames];
    const int count = ::backtrace(frames, MaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    writeAll(fd, CrashDumpWriter::EndLine, std::strlen(CrashDumpWriter::EndLine));
    writeAll(fd, "\n", 1);
    ::fsync(fd);
    ::close(fd);
}

void onFatalSignal(int signal, siginfo_t *, void *)
{
    if (!writing) {
        writing = 1;
        writeDump(signal);
    }
    // The handler before ours (or the default action) takes the signal, which
    // stays blocked until this handler returns.
    ::sigaction(signal, &previous[signal], nullptr);
    ::raise(signal);
}

} // namespace

bool CrashDumpWriter::install(const QString &dumpFolder, const QString &version, const QString &versionCode)
{
    const QByteArray path = dumpFolder.toLocal8Bit();
    const QByteArray text = "app package\nversion " + version.toUtf8() + "\nversion_code " + versionCode.toUtf8() + '\n';
    if (size_t(path.size()) >= PathCapacity || size_t(text.size()) >= HeaderCapacity)
        return false;
    // The first walk of the stack loads what it needs; in the handler it then allocates nothing.
    void *frames[2];
    ::backtrace(frames, 2);
    std::memcpy(folder, path.constData(), size_t(path.size()) + 1);
    std::memcpy(header, text.constData(), size_t(text.size()) + 1);
    if (installed)
        return true;
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : Signals)
        ::sigaction(signal, &action, &previous[signal]);
    installed = true;
    return true;
}

void CrashDumpWriter::uninstall()
{
    if (!installed)
        return;
    for (int signal : Signals)
        ::sigaction(signal, &previous[signal], nullptr);
    installed = false;
}

bool CrashDumpWriter::isInstalled()
{
    return installed;
}
