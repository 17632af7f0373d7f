#include "childstacks.h"

#include "waituntil.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <csignal>

namespace ChildStacks {

namespace {

// gdb reads the symbols of the core and Qt first: on a loaded machine that takes a while.
constexpr int AttachMs = 120000;

} // namespace

QString of(qint64 pid)
{
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty())
        return QStringLiteral("(no stacks: gdb is not installed)");
    QProcess debugger;
    debugger.setProcessChannelMode(QProcess::MergedChannels);
    debugger.start(gdb, {QStringLiteral("-nx"), QStringLiteral("-batch"), QStringLiteral("-p"), QString::number(pid),
                         QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
    if (!debugger.waitForFinished(AttachMs)) {
        debugger.kill();
        debugger.waitForFinished();
        return QStringLiteral("(no stacks: gdb did not finish within %1 s)").arg(AttachMs / 1000);
    }
    // Only the threads and their frames: gdb's own notes are left out.
    QStringList frames;
    for (const QString &line : QString::fromLocal8Bit(debugger.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Thread ")) || line.startsWith(QLatin1Char('#')))
            frames << line;
    }
    return frames.isEmpty() ? QStringLiteral("(no stacks: gdb could not attach)") : frames.join(QLatin1Char('\n'));
}

bool endedOrDumped(QProcess &process, int ms, const QString &what)
{
    // The event loop turns meanwhile: what the child waits for may be served here.
    if (waitUntil([&process] { return process.state() == QProcess::NotRunning; }, ms))
        return true;
    const qint64 pid = process.processId();
    qWarning("%s (pid %lld) did not end within %d ms; its threads:\n%s", qPrintable(what), pid, ms,
             qPrintable(of(pid)));
    ::kill(pid_t(pid), SIGKILL);
    waitUntil([&process] { return process.state() == QProcess::NotRunning; }, 5000);
    return false;
}

} // namespace ChildStacks
