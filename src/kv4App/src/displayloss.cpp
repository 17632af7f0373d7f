#include "displayloss.h"

#include "shared/forcedexit.h"

#include <QDebug>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <unistd.h>

namespace {

// How long the pool's work under way may take to finish before the end.
constexpr int DrainMs = 1000;

std::atomic<QtMessageHandler> previous{nullptr};
std::atomic_flag ending = ATOMIC_FLAG_INIT;

// Qt's X11 platform says so in these words just before it ends the process:
// when it finds its connection broken while handling events, and from its
// handler of Xlib's fatal I/O errors.
bool saysDisplayLost(const QString &message)
{
    return message.startsWith(QLatin1String("The X11 connection broke"));
}

[[noreturn]] void end(const QString &message)
{
    // A second thread that meets the broken connection waits for the first
    // to end the process: returning would let Qt call exit().
    if (ending.test_and_set()) {
        for (;;)
            ::pause();
    }
    QThreadPool::globalInstance()->waitForDone(DrainMs);
    QString reason;
    QDebug(&reason).nospace() << "[APP] op=display status=lost msg=" << message << " exit=" << DisplayLoss::ExitCode;
    forcedExit("DisplayLoss", reason, DisplayLoss::ExitCode);
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (const QtMessageHandler before = previous.load())
        before(type, context, message);
    if (saysDisplayLost(message))
        end(message);
}

// The handler in place before the start was watched.
QtMessageHandler beforeStart = nullptr;
// What Qt's platform said last as the application object was made: why it
// found no display ("could not connect to display :0"), not the loader's
// word that followed it.
QString platformSaid;

bool fromPlatform(const QMessageLogContext &context)
{
    return context.category && qstrncmp(context.category, "qt.qpa.", 7) == 0 &&
           qstrcmp(context.category, "qt.qpa.plugin") != 0;
}

bool saysNoPlatform(QtMsgType type, const QString &message)
{
    return type == QtFatalMsg && message.contains(QLatin1String("no Qt platform plugin could be initialized"));
}

void onStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (beforeStart)
        beforeStart(type, context, message);
    if (fromPlatform(context))
        platformSaid = message;
    if (!saysNoPlatform(type, message))
        return;
    // The display asked for is named whether or not the platform's own words
    // were let through (QT_LOGGING_RULES may switch them off).
    QString reason;
    QDebug(&reason).nospace() << "[APP] op=display status=unavailable display="
                              << QString::fromLocal8Bit(qgetenv("DISPLAY")) << " msg="
                              << (platformSaid.isEmpty() ? message.section(QLatin1Char('\n'), 0, 0) : platformSaid)
                              << " exit=" << DisplayLoss::ExitCode;
    forcedExit("DisplayLoss", reason, DisplayLoss::ExitCode);
}

} // namespace

namespace DisplayLoss {

void watchStart()
{
    beforeStart = qInstallMessageHandler(&onStartMessage);
}

void endStartWatch()
{
    const QtMessageHandler current = qInstallMessageHandler(beforeStart);
    if (current != &onStartMessage)
        qInstallMessageHandler(current); // someone else's since, over ours: leave both
    platformSaid.clear();
}

void install()
{
    if (previous.load())
        return;
    // The handler in place is known before ours takes the messages.
    previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(previous.load());
    qInstallMessageHandler(&onMessage);
}

void uninstall()
{
    const QtMessageHandler before = previous.load();
    if (!before)
        return;
    const QtMessageHandler current = qInstallMessageHandler(before);
    if (current != &onMessage) {
        qInstallMessageHandler(current); // someone else's since, over ours: leave both
        return;
    }
    previous = nullptr;
}

} // namespace DisplayLoss
