#include "logmessage.h"

#include <QMessageLogger>

std::atomic<LogHook> logHook{nullptr};

void logMessage(const QString &message, const char *file, const char *function, int line, int level)
{
    try {
        if (LogHook hook = logHook.load(std::memory_order_acquire)) {
            hook(message, file, function, line, level);
            return;
        }
        QMessageLogger logger;
        switch (level) {
        case LogDebug:
            logger.debug() << "[DEBUG]" << file << line << function << message;
            break;
        case LogInfo:
            logger.info() << "[INFO]" << file << line << function << message;
            break;
        case LogWarning:
            logger.warning() << "[WARNING]" << file << line << function << message;
            break;
        case LogCritical:
            logger.critical() << "[CRITICAL]" << file << line << function << message;
            break;
        default:
            break;
        }
    } catch (...) {
        // A log record must never take its caller down.
    }
}
