#include "ilogservice.h"

#include "services/logs/logprinter.h"
#include "services/logs/logsecrets.h"
#include "shared/logmessage.h"

#include <QByteArray>
#include <QList>
#include <QStringEncoder>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <shared_mutex>

namespace {

std::shared_mutex sinkMutex;
// Attached services, the latest last: it is the one that stores.
QList<ILogService *> sinks;
// What was set before the service, handed every record as well.
std::atomic<LogHook> previousHook{nullptr};
std::atomic<QtMessageHandler> previousHandler{nullptr};
// Log services alive; constructed and destroyed on the main thread.
int installedServices = 0;

const char *levelTag(int level)
{
    switch (level) {
    case LogDebug: return "[DEBUG] ";
    case LogInfo: return "[INFO] ";
    case LogWarning: return "[WARNING] ";
    case LogCritical: return "[CRITICAL] ";
    case LogFatal: return "[FATAL] ";
    default: return nullptr;
    }
}

int levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return LogDebug;
    case QtInfoMsg: return LogInfo;
    case QtWarningMsg: return LogWarning;
    case QtCriticalMsg: return LogCritical;
    case QtFatalMsg: return LogFatal;
    }
    return LogDebug;
}

// "<tag>file line function message\n", encoded straight into one buffer.
QByteArray composedLine(const char *tag, const char *file, int line, const char *function, const QString &message)
{
    const size_t tagLength = std::strlen(tag);
    const size_t fileLength = std::strlen(file);
    const size_t functionLength = std::strlen(function);
    char number[16];
    const qsizetype numberLength = std::to_chars(number, number + sizeof number, line).ptr - number;
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    QByteArray out(qsizetype(tagLength + fileLength + functionLength) + numberLength
                       + toUtf8.requiredSpace(message.size()) + 4,
                   Qt::Uninitialized);
    char *p = out.data();
    p = std::copy_n(tag, tagLength, p);
    p = std::copy_n(file, fileLength, p);
    *p++ = ' ';
    p = std::copy_n(number, numberLength, p);
    *p++ = ' ';
    p = std::copy_n(function, functionLength, p);
    *p++ = ' ';
    p = toUtf8.appendToBuffer(p, message);
    *p++ = '\n';
    out.truncate(p - out.constData());
    return out;
}

// The printing thread writes the line; a fatal record is written before the
// call returns, since the process ends right after it.
void printLine(int level, const char *file, int line, const char *function, const QString &message)
{
    const char *tag = levelTag(level);
    if (!tag)
        return;
    QByteArray composed = composedLine(tag, file ? file : "", line, function ? function : "", message);
    // KV_LOG_TIMES: each line begins with the time it was made, so that the
    // logs of two processes (terminals of one point) can be read side by side.
    static const bool withTimes = qEnvironmentVariableIsSet("KV_LOG_TIMES");
    if (withTimes)
        composed.prepend(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz ")).toLatin1());
    if (level >= LogFatal)
        LogPrinter::printNow(composed);
    else
        LogPrinter::print(std::move(composed));
}

// Hands the record to the sink, when there is one.
void toSink(int level, const QString &file, int line, const QString &function, const QString &message,
            void (*store)(ILogService *, int, const QString &, int, const QString &, const QString &))
{
    std::shared_lock lock(sinkMutex);
    if (!sinks.isEmpty())
        store(sinks.last(), level, file, line, function, message);
}

} // namespace

// Reaches the protected `store` of the sink for the free functions above.
struct ILogServiceAccess
{
    static void store(ILogService *service, int level, const QString &file, int line, const QString &function,
                      const QString &message)
    {
        service->store(level, file, line, function, message);
    }
};

ILogService::ILogService(QObject *parent) : IService(parent)
{
    // Several cores in one process (tests) share one hook and handler: the
    // first installs them, the last gives them back.
    if (installedServices++ > 0)
        return;
    const LogHook hookBefore = logHook.exchange(&ILogService::record);
    previousHook.store(hookBefore == &ILogService::record ? nullptr : hookBefore);
    // Taking the handler away first makes the install answer with Qt's own
    // default, which tells whether the one before was the default.
    const QtMessageHandler before = qInstallMessageHandler(nullptr);
    const QtMessageHandler qtDefault = qInstallMessageHandler(&ILogService::handleQtMessage);
    previousHandler.store(before == qtDefault || before == &ILogService::handleQtMessage ? nullptr : before);
}

ILogService::~ILogService()
{
    detach();
    if (--installedServices > 0)
        return;
    LogHook own = &ILogService::record;
    logHook.compare_exchange_strong(own, previousHook.exchange(nullptr));
    const QtMessageHandler before = previousHandler.exchange(nullptr);
    const QtMessageHandler current = qInstallMessageHandler(before);
    if (current != &ILogService::handleQtMessage)
        qInstallMessageHandler(current); // someone else's since: leave it
}

void ILogService::attach()
{
    std::unique_lock lock(sinkMutex);
    sinks.removeAll(this);
    sinks.append(this);
}

void ILogService::detach()
{
    std::unique_lock lock(sinkMutex);
    sinks.removeAll(this);
}

void ILogService::record(const QString &message, const char *file, const char *function, int line, int level)
{
    const QString masked = maskedLogText(message);
    const QString fileName = QString::fromUtf8(file ? file : "");
    const QString functionName = QString::fromUtf8(function ? function : "");
    printLine(level, file, line, function, masked);
    toSink(level, fileName, line, functionName, masked, &ILogServiceAccess::store);
    if (LogHook before = previousHook.load())
        before(message, file, function, line, level);
}

void ILogService::handleQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const int level = levelOf(type);
    const QString masked = maskedLogText(message);
    const QString fileName = QString::fromUtf8(context.file ? context.file : "");
    const QString functionName = QString::fromUtf8(context.function ? context.function : "");
    // The test runner's handler prints (and counts) the message itself.
    if (QtMessageHandler before = previousHandler.load())
        before(type, context, masked);
    else
        printLine(level, context.file, context.line, context.function, masked);
    toSink(level, fileName, context.line, functionName, masked, &ILogServiceAccess::store);
}
