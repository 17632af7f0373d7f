#pragma once

#include <QString>

// Writes a small crash dump when the process dies of a fatal signal (SIGSEGV,
// SIGABRT, SIGBUS, SIGFPE, SIGILL): a text file "crash-<time>-<pid>.dmp" in
// the folder given to `install`, holding the signal, the time, the process
// id, the program's version and version code and the call stack, and ending
// with the line "end" when it was written whole. The handler uses only
// async-signal-safe calls (the stack is walked by the C library's backtrace,
// loaded before any crash), then hands the signal to the handler that was
// there before, so the process ends as it would have without it.
class CrashDumpWriter
{
public:
    CrashDumpWriter() = delete;

    static constexpr const char *Suffix = ".dmp";
    static constexpr const char *EndLine = "end";

    // Installs the handlers (again, with the new folder, when already
    // installed). False when the folder's path is too long to be kept.
    static bool install(const QString &folder, const QString &version, const QString &versionCode);
    // Gives the signals back to the handlers that were there before.
    static void uninstall();
    static bool isInstalled();
};
