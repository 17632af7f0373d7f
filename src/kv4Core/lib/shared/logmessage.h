#pragma once

#include <QDebug>
#include <QString>

#include <atomic>

// Log levels of the one-line records every subsystem writes.
enum LogLevel : int { LogDebug = 0, LogInfo = 1, LogWarning = 2, LogCritical = 3, LogFatal = 4 };

using LogHook = void (*)(const QString &message, const char *file, const char *function, int line,
                         int level);

// Set by the log service while it exists; records go to Qt's message functions otherwise.
extern std::atomic<LogHook> logHook;

// Hands one record to the hook, or to Qt's message functions without one. Never throws.
void logMessage(const QString &message, const char *file, const char *function, int line, int level);

// The base name of a source path: everything after the last '/' or '\'.
constexpr const char *logFileName(const char *path)
{
    const char *name = path;
    for (const char *p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    return name;
}

// Composes a record through a no-space debug stream (strings quoted and escaped,
// literals verbatim) and emits it with the calling file and line:
//   KV_LOG(LogWarning, "DbTuning::applyPragmas", "[DB] op=applyPragmas conn=" << name);
#define KV_LOG(level, function, pieces)                                                            \
    do {                                                                                           \
        QString kvLogText_;                                                                        \
        {                                                                                          \
            QDebug kvLogStream_(&kvLogText_);                                                      \
            kvLogStream_.nospace() << pieces;                                                      \
        }                                                                                          \
        logMessage(kvLogText_, logFileName(__FILE__), function, __LINE__, level);                  \
    } while (false)
